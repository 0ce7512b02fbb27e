// What the test driver and its hook DLL share: text conversions and the messages
// by which the hook reports from inside the program under test.
#pragma once

#include <windows.h>

#include <string>

namespace e2e {

inline std::string utf8(const std::wstring& w) {
    if (w.empty())
        return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), (int)w.size(), nullptr, 0, nullptr, nullptr);
    std::string s(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), (int)w.size(), s.data(), n, nullptr, nullptr);
    return s;
}

inline std::wstring wide(const std::string& s) {
    if (s.empty())
        return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), (int)s.size(), nullptr, 0);
    std::wstring w(n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), (int)s.size(), w.data(), n);
    return w;
}

// Text is printed on one line: escape the characters that would break that.
inline std::string oneline(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\\')
            out += "\\\\";
        else
            out += c;
    }
    return out;
}

// The driver asks with this registered message, posted to the target window;
// lParam is the driver's reply window, which gets the report by WM_COPYDATA.
inline constexpr wchar_t kAskMessage[] = L"spacelet-e2e-sysmenu";
inline constexpr ULONG_PTR kReplyTag = 0x5e2e;
// The window of a driver that follows captions; the hook reports each new one to it.
inline constexpr wchar_t kCaptionClass[] = L"SpaceletE2ECaptions";
inline constexpr ULONG_PTR kCaptionTag = 0x5e2f;

} // namespace e2e
