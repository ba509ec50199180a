// Controls that paint themselves on a backing image: TCustomControl and TGraphicControl.
#include "Controls.h"

#include "BackingImage_p.h"
#include "Canvas_p.h"

#include <QWidget>

#include <algorithm>
#include <list>

namespace platform {

namespace {

// The widget of a painted control: it only shows what the control painted.
class PaintedWidget : public QWidget {
public:
    // Not marked opaque: Qt would then search every sibling for overlaps on each move of a
    // visible control, which costs a strip of many thumbnails the whole row per move.
    PaintedWidget() = default;
};

// Gives a painted control's backing image the control's size in the device pixels of its
// widget's screen, so that it is drawn sharp there; true when the image had to be made anew.
bool FitBacking(QImage& backing, const TControl& control, QImage::Format format)
{
    const qreal ratio = control.PixelRatio();
    const QSize size
        = ToDeviceRect(Rect(0, 0, std::max(control.Width(), 0), std::max(control.Height(), 0)), ratio).size();
    if (backing.size() == size && backing.devicePixelRatio() == ratio)
        return false;
    backing = QImage(size, format);
    backing.setDevicePixelRatio(ratio);
    return true;
}

} // namespace

struct TCustomControl::Private {
    QImage backing;
    // Where the control stands among those that keep a backing image.
    std::list<Private*>::iterator kept;
    bool isKept = false;

    ~Private() { LetGo(); }
    // Marks the backing image as the one painted last, letting go of the oldest beyond the bound.
    void Painted();
    void LetGo();

    static void Paint(TCustomControl* control, const TRect& clip, bool fillFirst);
    static const QImage& Backing(const TCustomControl& control) { return control.FD->backing; }
};

namespace {

// Whatever paints them, only the controls painted last keep their pixels (those out of sight let
// theirs go at once), so that thousands of thumbnails leave no image behind for each.
constexpr std::size_t kKeptBackings = 256;

std::list<TCustomControl::Private*>& KeptBackings()
{
    // Never destroyed: controls may outlive the statics.
    static auto* kept = new std::list<TCustomControl::Private*>();
    return *kept;
}

} // namespace

void TCustomControl::Private::Painted()
{
    auto& all = KeptBackings();
    if (isKept)
        all.splice(all.begin(), all, kept);
    else
        kept = all.insert(all.begin(), this), isKept = true;
    while (all.size() > kKeptBackings) {
        Private* oldest = all.back();
        oldest->backing = QImage();
        oldest->LetGo();
    }
}

void TCustomControl::Private::LetGo()
{
    if (isKept)
        KeptBackings().erase(kept), isKept = false;
}

void TCustomControl::Private::Paint(TCustomControl* control, const TRect& clip, bool fillFirst)
{
    QImage& backing = control->FD->backing;
    if (FitBacking(backing, *control, QImage::Format_RGB32))
        backing.fill(ToQColor(control->Color()));
    if (backing.isNull())
        return;
    if (fillFirst) {
        QPainter p(&backing);
        p.fillRect(ToQRect(clip), ToQColor(control->Color()));
    }
    control->FD->Painted();
    TCanvas::Private::Of(*control->Canvas()).BindClipped(&backing, clip, control->Widget());
    control->Paint();
}

TCustomControl::TCustomControl(TComponent* AOwner)
    : TWinControl(AOwner)
    , FD(std::make_unique<Private>())
{
    AttachWidget([]() -> QWidget* { return new PaintedWidget(); });
}

TCustomControl::~TCustomControl() = default;

void TCustomControl::WidgetReleased()
{
    // Shown nowhere now: what it painted is painted again when it comes back.
    FD->backing = QImage();
    FD->LetGo();
    TWinControl::WidgetReleased();
}

TCanvas* TCustomControl::Canvas() const
{
    if (!FCanvas)
        FCanvas = std::make_unique<TCanvas>();
    return FCanvas.get();
}

void TCustomControl::PaintWindow(const TRect& Clip)
{
    Private::Paint(this, IntersectRect(Clip, ClientRect()), true);
}

void TCustomControl::PaintNow()
{
    // Bound to the window as it stands, clipped to the part of the control that is visible.
    TRect visible = ClientRect();
    if (TWinControl* parent = Parent()) {
        const TRect parentClient = parent->ClientRect();
        visible = IntersectRect(visible,
            Rect(parentClient.Left - Left(), parentClient.Top - Top(), parentClient.Right - Left(),
                parentClient.Bottom - Top()));
    }
    Private::Paint(this, visible, false);
    if (Widget())
        Widget()->update();
}

TColor PixelAt(const TCustomControl* Control, int X, int Y)
{
    const QImage& backing = BackingImageOf(Control);
    const QPoint device = ToDeviceRect(Rect(X, Y, X + 1, Y + 1), backing.devicePixelRatio()).topLeft();
    return backing.valid(device) ? FromQRgb(backing.pixel(device)) : clNone;
}

struct TGraphicControl::Private {
    QImage backing;

    static const QImage& Backing(const TGraphicControl& control) { return control.FD->backing; }
};

TGraphicControl::TGraphicControl(TComponent* AOwner)
    : TControl(AOwner)
    , FCanvas(std::make_unique<TCanvas>())
    , FD(std::make_unique<Private>())
{
    auto* widget = new QWidget();
    widget->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    AttachWidget(widget);
}

TGraphicControl::~TGraphicControl() = default;

void TGraphicControl::PaintWindow(const TRect& Clip)
{
    QImage& backing = FD->backing;
    FitBacking(backing, *this, QImage::Format_ARGB32_Premultiplied);
    if (backing.isNull())
        return;
    {
        QPainter p(&backing);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(ToQRect(Clip), Qt::transparent);
    }
    TCanvas::Private::Of(*FCanvas).BindClipped(&backing, IntersectRect(Clip, ClientRect()), Widget());
    Paint();
}

const QImage& BackingImageOf(const TControl* Control)
{
    static const QImage none;
    if (const auto* custom = dynamic_cast<const TCustomControl*>(Control))
        return TCustomControl::Private::Backing(*custom);
    if (const auto* graphic = dynamic_cast<const TGraphicControl*>(Control))
        return TGraphicControl::Private::Backing(*graphic);
    return none;
}

} // namespace platform
