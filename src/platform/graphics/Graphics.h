#pragma once
// Geometry, drawing tools, the canvas and the picture container with its registered formats.

#include "PlatformExport.h"

#include "Classes.h"
#include "Colors.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

struct MINIATURAS_PLATFORM_EXPORT TPoint {
    int X = 0;
    int Y = 0;
};

// Right and bottom are exclusive.
struct MINIATURAS_PLATFORM_EXPORT TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;

    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    bool operator==(const TRect&) const = default;
};

constexpr TRect Rect(int left, int top, int right, int bottom)
{
    return { left, top, right, bottom };
}
// Grows the rectangle by dx and dy on every side (negative amounts shrink it).
MINIATURAS_PLATFORM_EXPORT void InflateRect(TRect& rect, int dx, int dy);
MINIATURAS_PLATFORM_EXPORT TRect IntersectRect(const TRect& a, const TRect& b);

enum TPenStyle { psSolid, psDash, psDot, psClear };
enum TBrushStyle { bsSolid, bsClear };
enum TFontStyle : unsigned { fsBold = 1, fsItalic = 2, fsUnderline = 4 };

class MINIATURAS_PLATFORM_EXPORT TPen : public TPersistent {
public:
    TColor Color() const { return FColor; }
    void SetColor(TColor Value) { FColor = Value; }
    int Width() const { return FWidth; }
    void SetWidth(int Value) { FWidth = Value < 1 ? 1 : Value; }
    TPenStyle Style() const { return FStyle; }
    void SetStyle(TPenStyle Value) { FStyle = Value; }
    void Assign(const TPersistent* Source) override;

private:
    TColor FColor = clBlack;
    int FWidth = 1;
    TPenStyle FStyle = psSolid;
};

class MINIATURAS_PLATFORM_EXPORT TBrush : public TPersistent {
public:
    TColor Color() const { return FColor; }
    void SetColor(TColor Value) { FColor = Value; }
    TBrushStyle Style() const { return FStyle; }
    void SetStyle(TBrushStyle Value) { FStyle = Value; }
    void Assign(const TPersistent* Source) override;

private:
    TColor FColor = clWhite;
    TBrushStyle FStyle = bsSolid;
};

class MINIATURAS_PLATFORM_EXPORT TFont : public TPersistent {
public:
    const String& Name() const { return FName; }
    void SetName(const String& Value);
    // Negative heights are character heights in pixels, as stored layouts give them.
    int Height() const { return FHeight; }
    void SetHeight(int Value);
    int Size() const;
    void SetSize(int Points);
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    unsigned Style() const { return FStyle; }
    void SetStyle(unsigned Value);
    void Assign(const TPersistent* Source) override;
    bool ReadProperty(const String& Name, TReader& Reader) override;
    bool operator==(const TFont& other) const;

    std::function<void()> OnChange;

private:
    void Changed();
    String FName = "MS Sans Serif";
    int FHeight = -11;
    TColor FColor = clWindowText;
    unsigned FStyle = 0;
};

class TGraphic;

// What a picture loaded from a file is made for: drawings of Width x Height device pixels (both 0:
// no size in particular), its thumbnail taken from and given to the desktop's shared thumbnail
// cache when UseThumbnailCache is set.
struct TDrawRequest {
    int Width = 0;
    int Height = 0;
    bool UseThumbnailCache = false;
    bool operator==(const TDrawRequest&) const = default;
};

// Draws on an image: the backing image of a custom control or the image of a bitmap.
class MINIATURAS_PLATFORM_EXPORT TCanvas : public TPersistent {
public:
    TCanvas();
    ~TCanvas() override;

    // The drawing tools, owned by the canvas; a canvas without an image draws nothing and raises nothing.
    TPen* Pen() const { return FPen.get(); }
    TBrush* Brush() const { return FBrush.get(); }
    TFont* Font() const { return FFont.get(); }

    // The bounding box of the area being drawn; the whole image outside a paint.
    TRect ClipRect() const;

    // Outline with the pen (centred on the rectangle's edge, as wide as the pen), fill with the brush.
    void Rectangle(int X1, int Y1, int X2, int Y2);
    void Rectangle(const TRect& R) { Rectangle(R.Left, R.Top, R.Right, R.Bottom); }
    // Fills R with the brush; a clear brush fills nothing.
    void FillRect(const TRect& R);
    // Draws the graphic scaled to fill R; a nil or empty graphic draws nothing.
    void StretchDraw(const TRect& R, TGraphic* Graphic);
    // Draws the graphic at its own size with its top-left corner at X, Y; a nil or empty graphic draws
    // nothing.
    void Draw(int X, int Y, TGraphic* Graphic);
    // Copies Source of Canvas into Dest of this canvas, scaling as needed; nothing without a source image or
    // with an empty rectangle.
    void CopyRect(const TRect& Dest, TCanvas* Canvas, const TRect& Source);
    // Text on an opaque background in the brush colour (a clear brush leaves the background), in the font's
    // colour; the pen position moves to its end.
    void TextOut(int X, int Y, const String& Text);
    // The size Text takes in the current font; the height is the font's line height, whatever the text.
    int TextWidth(const String& Text) const;
    int TextHeight(const String& Text) const;
    // LineTo draws from the pen position with the pen (a clear pen draws nothing); both move the pen
    // position.
    void MoveTo(int X, int Y);
    void LineTo(int X, int Y);
    // Fills with the brush and outlines with the pen; fewer than two points draw nothing.
    void Polygon(const TPoint* Points, int Count);

    // Coordinates are logical pixels. On a high-density screen the image has PixelRatio device pixels per
    // logical one: a pixel read is the first of them (clNone outside the image), a pixel written fills them
    // all (nothing outside the clip).
    TColor Pixels(int X, int Y) const;
    void SetPixels(int X, int Y, TColor Value);
    double PixelRatio() const;
    // The device pixels that cover R, clipped to the image: the rows and columns of ScanLine.
    TRect DevicePixels(const TRect& R) const;
    // Direct access to one row of the image's 32-bit device pixels (0xffRRGGBB); nil outside it.
    std::uint32_t* ScanLine(int Row);

    struct MINIATURAS_PLATFORM_NO_EXPORT Private;

private:
    std::unique_ptr<TPen> FPen;
    std::unique_ptr<TBrush> FBrush;
    std::unique_ptr<TFont> FFont;
    std::unique_ptr<Private> FD;
};

// A picture in one format. Copies share what they can (the encoded bytes).
class MINIATURAS_PLATFORM_EXPORT TGraphic : public TPersistent {
public:
    // Width and Height are in logical pixels, 0 for an empty graphic.
    virtual bool Empty() const = 0;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    void LoadFromFile(const String& FileName) { LoadFromFile(FileName, TDrawRequest()); }
    // Reads a regular file (never a pipe or device) and loads its bytes. A graphic that keeps a reduced image
    // keeps it for what Request says. A URL, a missing, unreadable, non-regular or over 1 GiB file raises
    // EFOpenError "Cannot open file "%s". %s"; bytes it cannot read raise EInvalidGraphic.
    virtual void LoadFromFile(const String& FileName, const TDrawRequest& Request);
    // Validates and takes the encoded bytes; raises EInvalidGraphic for data it cannot read.
    virtual void LoadFromBytes(std::shared_ptr<const std::string> Bytes) = 0;
    // An independent copy of the same class.
    virtual std::unique_ptr<TGraphic> Clone() const = 0;

    // Tells the graphic that it will soon be drawn over Rect on a canvas of PixelRatio device pixels
    // per logical one, so that it may get ready off the calling thread. What is drawn is the same
    // either way. What it readied is kept until NotDrawnSoon.
    void DrawSoon(const TRect& Rect, double PixelRatio);
    virtual void NotDrawnSoon() { }
    // Whether a transparent image leaves out the colour of the graphic's bottom-left pixel, as it
    // does for bitmaps.
    virtual bool CornerColourTransparent() const { return false; }

protected:
    friend class TCanvas;
    // Draws the graphic scaled to fill Rect.
    virtual void Draw(TCanvas* ACanvas, const TRect& Rect) = 0;
    // DrawSoon's work, for a drawing of DeviceWidth x DeviceHeight device pixels.
    virtual void PrepareDraw(int /*DeviceWidth*/, int /*DeviceHeight*/) { }
};

using TGraphicFactory = std::function<std::unique_ptr<TGraphic>()>;

class MINIATURAS_PLATFORM_EXPORT TBitmap : public TGraphic {
public:
    TBitmap();
    ~TBitmap() override;

    bool Empty() const override;
    int Width() const override;
    int Height() const override;
    // A new size starts white.
    void SetWidth(int Value);
    void SetHeight(int Value);
    // Device pixels per logical pixel, as on the canvas the bitmap is drawn for; 1 unless set.
    double PixelRatio() const;
    void SetPixelRatio(double Value);
    TCanvas* Canvas();
    void LoadFromBytes(std::shared_ptr<const std::string> Bytes) override;
    std::unique_ptr<TGraphic> Clone() const override;
    void Assign(const TPersistent* Source) override;
    bool CornerColourTransparent() const override { return true; }

protected:
    void Draw(TCanvas* ACanvas, const TRect& Rect) override;

private:
    struct MINIATURAS_PLATFORM_NO_EXPORT Private;
    std::unique_ptr<Private> FD;
};

class MINIATURAS_PLATFORM_EXPORT TIcon : public TGraphic {
public:
    TIcon();
    ~TIcon() override;
    bool Empty() const override;
    int Width() const override;
    int Height() const override;
    void LoadFromBytes(std::shared_ptr<const std::string> Bytes) override;
    std::unique_ptr<TGraphic> Clone() const override;

protected:
    void Draw(TCanvas* ACanvas, const TRect& Rect) override;

private:
    struct MINIATURAS_PLATFORM_NO_EXPORT Private;
    std::unique_ptr<Private> FD;
};

// Holds one graphic of any registered format.
class MINIATURAS_PLATFORM_EXPORT TPicture : public TPersistent {
public:
    TPicture();
    ~TPicture() override;

    TGraphic* Graphic() const { return FGraphic.get(); }
    // Takes Value (nil empties the picture) and raises OnChange.
    void SetGraphic(std::unique_ptr<TGraphic> Value);
    bool Empty() const { return !FGraphic || FGraphic->Empty(); }
    int Width() const { return FGraphic ? FGraphic->Width() : 0; }
    int Height() const { return FGraphic ? FGraphic->Height() : 0; }
    // Turns the picture into a bitmap (an empty one unless it already holds a bitmap, raising OnChange then).
    TBitmap* Bitmap();

    // Picks the format by the file name's extension, ignoring case, and raises OnChange; an unknown one
    // raises EInvalidGraphic "Unknown picture file extension (.%s)", the file the graphic's own error
    // (EFOpenError, EInvalidGraphic), and on failure the picture is unchanged. Request says what the
    // graphic is made for (TGraphic::LoadFromFile).
    void LoadFromFile(const String& FileName) { LoadFromFile(FileName, TDrawRequest()); }
    void LoadFromFile(const String& FileName, const TDrawRequest& Request);
    // Copies a picture or a graphic and raises OnChange; nil empties the picture; any other source raises
    // EConvertError "Cannot assign a %s to a TPicture".
    void Assign(const TPersistent* Source) override;

    // Raised after every change of the graphic: SetGraphic, Bitmap, LoadFromFile and Assign.
    std::function<void()> OnChange;

    // Registered formats: lower-case extension without the dot; registering one again replaces its class and
    // description.
    static void RegisterFileFormat(
        const String& Extension, const String& Description, TGraphicFactory Factory);
    static bool IsRegisteredExtension(const String& Extension);
    // "All (*.jpg;*.bmp...)|*.jpg;*.bmp...|JPEG Image File (*.jpg)|*.jpg|..."
    static String GraphicFilter();
    // Replaces Masks' lines with one mask per registered format ("*.jpg", "*.jpeg", "*.bmp", ...),
    // in the order of GraphicFilter: what a folder of pictures can give.
    static void GetFileMasks(TStrings* Masks);

private:
    void Changed();
    std::unique_ptr<TGraphic> FGraphic;
};

} // namespace platform
