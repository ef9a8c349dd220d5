/*
 * Emulates compiling and running an AppleScript: only the program's own visible-process query
 * compiles, and running it asks the installed desktop for the visible process names.
 */
#include "platform/AppleScriptMBS.h"

#include "platform/Desktop.h"

#include <QString>

namespace {
// The scripting service's error numbers.
constexpr int kSyntaxError = -2740;
constexpr int kExecutionFailed = -2753;
} // namespace

const std::string& AppleScriptMBS::VisibleProcessesScript() {
    // Lines are separated by carriage returns; Compile accepts only text that matches this
    // character for character.
    static const std::string source = "tell application \"System Events\"\r"
                                      "\ttry\r"
                                      "\t\t--set visible of every process to true\r"
                                      "\tend try\r"
                                      "\treturn name of every process whose visible is true\r"
                                      "end tell";
    return source;
}

const std::u16string& AppleScriptMBS::VisibleProcessesSource() {
    // ASCII only: each character stands for itself.
    static const std::u16string source(VisibleProcessesScript().begin(),
                                       VisibleProcessesScript().end());
    return source;
}

void AppleScriptMBS::Compile(const std::u16string& source) {
    result_.clear();
    // Any difference from the known source, even in whitespace, leaves the script uncompiled with
    // the syntax-error number.
    compiled_ = source == VisibleProcessesSource();
    lasterror_ = compiled_ ? 0 : kSyntaxError;
}

void AppleScriptMBS::Compile(const std::string& source) {
    // Converts UTF-8 to UTF-16 so that both overloads share the same exact comparison.
    Compile(QString::fromUtf8(source.data(), qsizetype(source.size())).toStdU16String());
}

void AppleScriptMBS::Execute() {
    result_.clear();
    if (!compiled_) {
        lasterror_ = kSyntaxError;
        return;
    }
    // A missing desktop and a failed query both end with the execution-failed number and an empty
    // result.
    auto names = platform::desktop() ? platform::desktop()->visibleProcessNames() : std::nullopt;
    if (!names) {
        lasterror_ = kExecutionFailed;
        return;
    }
    lasterror_ = 0;
    result_ = std::move(*names);
}
