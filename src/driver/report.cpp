#include "report.h"

namespace resweld {

std::string failure_report(const failure& f, bool unexpected) {
    std::string text = unexpected ? "Err:" : "";
    text += "Exception name: " + f.full_name() + "\r\n";
    std::string message = f.message();
    if (!message.empty()) text += "Message: " + message + "\r\n";
    text += '\n';
    return text;
}

std::string last_resort_notice(const failure& f) {
    std::string text = "\nraised " + f.full_name();
    std::string message = f.message();
    if (!message.empty()) text += " : " + message;
    text += '\n';
    return text;
}

}  // namespace resweld
