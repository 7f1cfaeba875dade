#pragma once

// The resource tools' lines as the test double logs them, and the time
// stamps the freshness tests place their files at.

#include <cstdint>
#include <string>

#include "compiler_kind.h"
#include "resource_kind.h"
#include "tool_steps.h"

// In a namespace of their own, for one using-directive in each test file.
namespace resweld::test::tool_lines {

constexpr std::int64_t T = 1700000000;  // even, in 2023
constexpr compiler_kind RCL = compiler_kind::RCL_EXE;
constexpr compiler_kind RC = compiler_kind::RC_EXE;
// The kind of file a reference names.
constexpr resource_kind RC_REF = resource_kind::RC;
constexpr resource_kind RES_REF = resource_kind::RES;

// Every program of the chains, for the fixtures that put a double of each
// on PATH.
using resweld::tool_programs;

inline const std::string rcl_obj = "rcl [-i] [hello.rc] [-o] [hello.rbj]";
inline const std::string rcl_res = "rcl [-i] [hello.rc] [-r] [hello.res]";
inline const std::string rc = "rc [hello.rc]";
inline const std::string res2coff = "res2coff [-i] [hello.res] [-o] [hello.rbj]";

}  // namespace resweld::test::tool_lines
