#pragma once
// Scripts to the desktop's scripting service. This layer knows one script,
// the program's own query of the visible processes' names (its source text
// below, compared exactly); any other source does not compile. Running it
// asks the desktop for the visible processes.

#include <string>
#include <vector>

class AppleScriptMBS {
  public:
    // The script that answers the names of the visible processes: the
    // program's own query, kept here only, as UTF-8 and as UTF-16 text.
    static const std::string& VisibleProcessesScript();
    static const std::u16string& VisibleProcessesSource();

    // The source given to Compile is UTF-16 text.
    bool UnicodeText = false;

    void Compile(const std::u16string& source);
    // Compile with UTF-8 text, for callers without UnicodeText.
    void Compile(const std::string& source);
    // 0 after a successful compile or run; an error number otherwise.
    int Lasterror() const { return lasterror_; }
    // Runs the compiled script; nothing when nothing has compiled.
    void Execute();
    // The result of the last run as texts; empty when there was none.
    std::vector<std::string> ResultAsStringArray() const { return result_; }

  private:
    bool compiled_ = false;
    int lasterror_ = 0;
    std::vector<std::string> result_;
};
