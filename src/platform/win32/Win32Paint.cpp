/*
 * Creates the bold window font and turns one line of text into a mask of ink and background
 * through GDI memory DCs. Each measurement or drawing builds a short-lived FontDc around a font
 * that its caller owns and deletes. RenderText measures first, draws into a bitmap of exactly that
 * size, then reads the pixels back. The system colours are asked for anew on each call.
 */
#include "Win32Paint.h"

#include <climits>
#include <cstring>

namespace spacelet::win32 {

namespace {

Rgb SystemColour(int index) {
    const COLORREF c = GetSysColor(index);
    return {GetRValue(c), GetGValue(c), GetBValue(c)};
}

// DrawTextA wants a real pointer even for no text.
const char* TextData(std::string_view text) {
    return text.empty() ? "" : text.data();
}

int TextLength(std::string_view text) {
    // DrawTextA takes a signed count, where -1 would mean NUL-terminated text, so a larger size is
    // capped at INT_MAX.
    return text.size() > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(text.size());
}

// The texts never hold "&"; should one, it is drawn as itself.
constexpr UINT kLineFormat = DT_SINGLELINE | DT_NOPREFIX;

// A memory DC with a font selected, released with its previous selection restored.
class FontDc {
public:
    explicit FontDc(HFONT font) : dc_(CreateCompatibleDC(nullptr)) {
        // A null font leaves the DC's default font selected, so text is still measured and drawn.
        if (dc_ != nullptr && font != nullptr) {
            previous_ = SelectObject(dc_, font);
        }
    }
    ~FontDc() {
        if (dc_ != nullptr) {
            if (previous_ != nullptr) {
                SelectObject(dc_, previous_);
            }
            DeleteDC(dc_);
        }
    }
    FontDc(const FontDc&) = delete;
    FontDc& operator=(const FontDc&) = delete;

    HDC Get() const { return dc_; }

    // Width and height of one line of text, as DT_CALCRECT reports them.
    SIZE Measure(std::string_view text) const {
        // DT_CALCRECT draws nothing and only extends this empty rectangle to fit the text; without
        // a DC it stays empty, giving 0 by 0.
        RECT r{0, 0, 0, 0};
        const int height =
            dc_ != nullptr ? DrawTextA(dc_, TextData(text), TextLength(text), &r, DT_CALCRECT | kLineFormat)
                           : 0;
        return {r.right - r.left > 0 ? r.right - r.left : 0, height > 0 ? height : 0};
    }

private:
    HDC dc_;
    HGDIOBJ previous_ = nullptr;
};

} // namespace

HFONT CreateWindowFont(int32_t fontPixels, bool exactPixels) {
    // A negative height asks for that character height (the cell less its leading).
    return CreateFontA(-fontPixels, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                       exactPixels ? NONANTIALIASED_QUALITY : DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                       "MS Sans Serif");
}

int32_t ScreenPixelsPerInch() {
    const HDC screen = GetDC(nullptr);
    if (screen == nullptr) {
        return 0; // counts as the design's 96
    }
    const int ppi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return ppi;
}

int32_t TextHeightOf(int32_t fontPixels) {
    const HFONT font = CreateWindowFont(fontPixels, true);
    int32_t height = 0;
    {
        // The inner scope ends the DC first, since a font must not be deleted while still selected
        // into one.
        const FontDc dc(font);
        height = dc.Measure("0").cy;
    }
    if (font != nullptr) {
        DeleteObject(font);
    }
    return height;
}

Win32Paint::Win32Paint(int32_t fontPixels) : font_(CreateWindowFont(fontPixels, true)) {}

Win32Paint::~Win32Paint() {
    if (font_ != nullptr) {
        DeleteObject(font_);
    }
}

TextMask Win32Paint::RenderText(std::string_view text) {
    const FontDc dc(font_);
    const SIZE size = dc.Measure(text);
    TextMask mask;
    mask.Width = size.cx;
    mask.Height = size.cy;
    // One byte per pixel, row by row: 20 by 13 gives 260. All start as background, so the early
    // returns below hand back a blank mask of the measured size.
    mask.Coverage.assign(static_cast<size_t>(size.cx) * static_cast<size_t>(size.cy), 0);
    if (mask.Coverage.empty() || dc.Get() == nullptr) {
        return mask;
    }
    BITMAPINFO info;
    std::memset(&info, 0, sizeof info);
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = size.cx;
    info.bmiHeader.biHeight = -size.cy; // top-down: row 0 first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    const HBITMAP bitmap = CreateDIBSection(dc.Get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap == nullptr || bits == nullptr) {
        return mask;
    }
    const HGDIOBJ previous = SelectObject(dc.Get(), bitmap);
    auto* pixels = static_cast<uint32_t*>(bits);
    std::memset(pixels, 0, mask.Coverage.size() * sizeof(uint32_t));
    SetBkMode(dc.Get(), TRANSPARENT);
    SetTextColor(dc.Get(), RGB(255, 255, 255));
    RECT r{0, 0, size.cx, size.cy};
    DrawTextA(dc.Get(), TextData(text), TextLength(text), &r, kLineFormat);
    // GDI may batch drawing calls, and the bitmap's memory is read directly next, so they have to
    // finish first.
    GdiFlush();
    for (size_t i = 0; i < mask.Coverage.size(); ++i) {
        // Rows of 32-bit pixels have no padding, so pixel i is coverage i. The top byte carries no
        // colour and is masked off.
        mask.Coverage[i] = (pixels[i] & 0x00FFFFFFu) != 0 ? 255 : 0;
    }
    // The bitmap has to leave the DC before it can be deleted.
    SelectObject(dc.Get(), previous);
    DeleteObject(bitmap);
    return mask;
}

Rgb Win32Paint::FaceColor() {
    return SystemColour(COLOR_BTNFACE);
}

Rgb Win32Paint::HighlightColor() {
    return SystemColour(COLOR_BTNHIGHLIGHT);
}

} // namespace spacelet::win32
