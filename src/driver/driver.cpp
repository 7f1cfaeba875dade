#include "driver.h"

#include <new>

#include "binder_file.h"
#include "main_unit.h"
#include "arguments.h"
#include "report.h"
#include "runner.h"
#include "platform.h"
#include "failure.h"
#include "run_context.h"

namespace resweld {

namespace {

// Writes the report; if standard output is unusable, falls back to a notice
// on standard error and exit status 1.
int report(const failure& f, bool unexpected, int status) {
    try {
        platform::write_stdout(failure_report(f, unexpected));
        return status;
    } catch (const failure& during_report) {
        platform::write_stderr(last_resort_notice(during_report));
        return 1;
    } catch (const std::bad_alloc&) {
        platform::write_stderr(last_resort_notice(storage_error("out of memory")));
        return 1;
    }
}

}  // namespace

int run_driver(const argument_list& args, const std::string& linker, argument_check check) {
    run_context context;
    try {
        if (check) check(args);
        scan_arguments(args, context);
        if (context.ali_index != 0) {
            const std::string& ali_file = args[context.ali_index - 1];
            fix_file(b_name(ali_file), gnatbind_name(ali_file), context, platform::disk(),
                     ali_file);
        }
        run(linker, link_arguments(args), context);
        return context.status;
    } catch (const run_error& e) {
        const int status = report(e, false, context.status);
        // A caller that interrupted the child must see the tool interrupted too.
        if (e.interrupt() != 0) platform::end_by_interrupt(e.interrupt());
        return status;
    } catch (const failure& e) {
        return report(e, true, 1);
    } catch (const std::bad_alloc&) {
        return report(storage_error("out of memory"), true, 1);
    } catch (const std::exception& e) {
        return report(failure("RESWELD.PROGRAM_ERROR", e.what()), true, 1);
    }
}

}  // namespace resweld
