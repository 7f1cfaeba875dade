/*
 * Learns what a finished llvm-windres compile read by running its clang a second time. The clang
 * line is rebuilt from the job's arguments, and that one run gives both the dependency file, read
 * for the headers, and the preprocessed text, read for the files that statements name. Both end in
 * one set of findings, or in none when the run fails.
 */
#include "5_backend_llvm14.h"

#include "3_preprocessor_findings.h"
#include "3_preprocessor_script_names.h"
#include "platform.h"

namespace resweld::adapter {

std::optional<preprocessor_findings> own_preprocessor_findings(const compile_job& job,
                                                               const std::string& windres,
                                                               const windres_backend& backend,
                                                               const std::string& beside,
                                                               bool system_headers) {
    const std::string target = llvm_target(job.line.arguments());
    argument_list line = llvm_preprocessor_options(target);
    line.push_back(job.line.input);
    const argument_list passed = llvm_preprocessor_arguments(job.line.arguments());
    line.insert(line.end(), passed.begin(), passed.end());
    const platform::memory_file headers(beside);
    const platform::memory_file errors(beside);
    // -MD lists headers from system directories too, and -MMD leaves them out. -MF sends the list
    // to a file of its own, so that it does not mix with the preprocessed text.
    line.insert(line.end(), {system_headers ? "-MD" : "-MMD", "-MF", headers.name()});
    std::string text;
    std::string reasons;
    // windres has shown the compile's messages already.
    const platform::spawn_result child =
        run_preprocessor(llvm_preprocessors(windres, backend.llvm_major, target), line, text,
                         reasons, errors.name());
    if (child.interrupt != 0) platform::end_by_interrupt(child.interrupt);
    if (child.code != 0) return std::nullopt;
    std::optional<std::vector<std::string>> read =
        headers_read(headers.name(), job.line.input, file_clang_named);
    if (!read) return std::nullopt;
    preprocessor_findings findings;
    findings.headers = std::move(*read);
    const std::vector<std::string> search = llvm_search(job);
    statement_files files(search, findings);
    // The name returned is dropped: the lookup is made for what it notes in `findings`.
    for (const named_file& named : resource_file_names(text)) files.replacement(named.name);
    return findings;
}

}  // namespace resweld::adapter
