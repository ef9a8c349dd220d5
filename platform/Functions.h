#pragma once
// Plain functions of the desktop layer.

#include <cstdint>
#include <string>
#include <vector>

// The name under which the application runs.
std::string ApplicationNameMBS();
// Hides the program; True when it was hidden.
bool HideMeMBS();
// Opens a web address in the default browser.
void ShowURL(const std::string& url);
// A modal message box with one text.
void MsgBox(const std::string& text);
// The 32-bit code of a four-character code ("Vanu" -> 0x56616E75). Shorter
// text is padded with blanks; only the first four bytes count.
std::uint32_t OSTypeFromStringMBS(const std::string& code);

// Text comparison of the application framework: equal without regard to
// letter case (ASCII letters).
bool TextEquals(const std::string& a, const std::string& b);

// The framework's search of a list of texts: the position of the first
// entry equal to the text (letter case ignored, as every text comparison of
// the framework), searching from position 0, or -1.
int IndexOfText(const std::vector<std::string>& list, const std::string& text);
