/*
 * Scrolls a box of child controls by moving one very large content widget behind a clipping
 * viewport. A change to a child's bounds updates sorted sets of edges, whose largest values become
 * the ranges; UpdateScrollBars then lays out the frame, clamps the positions and sets the Qt bars.
 * A moved bar goes the other way, through SetPosition to ScrollBy, which shifts the children's
 * coordinates and the content together. A scrolling flag and blocked signals keep these two paths
 * from setting each other off.
 */
#include "Forms.h"

#include "ControlEvents_p.h"
#include "Streaming.h"
#include "WinApi.h"

#include <QApplication>
#include <QFrame>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <set>
#include <unordered_map>

namespace platform {

namespace {
constexpr int kBorder = 2;
// The children live in one widget as large as Qt allows, which scrolling moves as a whole. It
// reaches this far to the left of and above the content's origin, so children placed there show.
constexpr int kContentMargin = 1 << 22;
// Of the 16777215 pixels Qt allows, 4194304 lie before the origin, which leaves 12582911 to the
// right of it and below.
constexpr int kContentSize = QWIDGETSIZE_MAX;

// The area inside the border. While the scroll box has the focus it shows a dotted line just
// inside the border, behind the children, so it never covers what they paint.
class Viewport : public QWidget {
public:
    explicit Viewport(QFrame* frame)
        : QWidget(frame)
        , FFrame(frame)
    {
        setAutoFillBackground(true);
        QObject::connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
            if (old == FFrame || now == FFrame)
                update();
        });
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!FFrame->hasFocus())
            return;
        QPainter painter(this);
        painter.setPen(QPen(palette().color(QPalette::WindowText), 1, Qt::DotLine));
        // A one-pixel pen paints one pixel past the given width. In a viewport 100 wide the
        // rectangle starts at 1 with width 97, so its sides fall on 1 and 98.
        painter.drawRect(rect().adjusted(1, 1, -2, -2));
    }

private:
    QFrame* FFrame;
};
} // namespace

struct TScrollBox::Private {
    QFrame* frame = nullptr;
    QWidget* viewport = nullptr;
    // Holds the children's widgets; stands at origin within the viewport.
    QWidget* content = nullptr;
    TPoint origin { -kContentMargin, -kContentMargin };
    QScrollBar* horizontal = nullptr;
    QScrollBar* vertical = nullptr;

    // The right and bottom edge of every visible child in content coordinates, kept as the
    // children change, so that the range costs no pass over all children.
    struct Extent {
        int right;
        int bottom;
    };
    std::unordered_map<const TControl*, Extent> extents;
    std::multiset<int> rights;
    std::multiset<int> bottoms;

    void Forget(const TControl* child)
    {
        const auto found = extents.find(child);
        if (found == extents.end())
            return;
        // Erasing by iterator removes one entry; erasing by value would also drop the equal edges
        // of other children.
        rights.erase(rights.find(found->second.right));
        bottoms.erase(bottoms.find(found->second.bottom));
        extents.erase(found);
    }
    void Remember(const TControl* child, Extent extent)
    {
        // Without this, emplace would keep a known child's old extent while its new edges joined
        // the old ones in the sets.
        Forget(child);
        extents.emplace(child, extent);
        rights.insert(extent.right);
        bottoms.insert(extent.bottom);
    }
    static int Largest(const std::multiset<int>& edges)
    {
        return edges.empty() ? 0 : std::max(0, *edges.rbegin());
    }
};

// --- TControlScrollBar

TControlScrollBar::TControlScrollBar(TScrollBox* Control, TScrollBarKind Kind)
    : FControl(Control)
    , FKind(Kind)
{
}

// With a range of 500 and a page of 200 the last position is 300. The page shrinks when the other
// bar shows.
int TControlScrollBar::MaxPosition() const
{
    const TRect client = FControl->ClientRect();
    const int page = FKind == sbHorizontal ? client.Width() : client.Height();
    return std::max(0, FRange - page);
}

// ClientRect asks both bars whether they show, so calling it here would recurse without end. A
// bordered box 185 wide has 181 inside: a range of 181 needs no bar, 182 does.
bool TControlScrollBar::IsScrollBarVisible() const
{
    if (!FVisible)
        return false;
    // Compare with the client extent the bar itself does not take away.
    const int outer = FKind == sbHorizontal ? FControl->Width() : FControl->Height();
    const int border = FControl->BorderStyle() == bsSingle ? 2 * kBorder : 0;
    return FRange > outer - border;
}

// Going from 30 to 50 gives a delta of 20, and the content moves by -20, to the left or up.
void TControlScrollBar::SetPosition(int Value)
{
    const int clamped = std::clamp(Value, 0, MaxPosition());
    if (clamped == FPosition)
        return;
    const int delta = clamped - FPosition;
    // Stored first, because ScrollBy copies it into the Qt bar and ChildBoundsChanged adds it to a
    // child's place.
    FPosition = clamped;
    if (FKind == sbHorizontal)
        FControl->ScrollBy(-delta, 0);
    else
        FControl->ScrollBy(0, -delta);
}

void TControlScrollBar::SetVisible(bool Value)
{
    if (FVisible == Value)
        return;
    FVisible = Value;
    FControl->UpdateScrollBars();
}

bool TControlScrollBar::ReadProperty(const String& Name, TReader& Reader)
{
    if (Name == "Visible")
        SetVisible(Reader.ReadBoolean());
    else if (Name == "Position")
        SetPosition(Reader.ReadInteger());
    else
        return TPersistent::ReadProperty(Name, Reader);
    return true;
}

// --- TScrollBox

TScrollBox::TScrollBox(TComponent* AOwner)
    : TWinControl(AOwner)
    , FHorzScrollBar(std::make_unique<TControlScrollBar>(this, sbHorizontal))
    , FVertScrollBar(std::make_unique<TControlScrollBar>(this, sbVertical))
    , FD(std::make_unique<Private>())
{
    FD->frame = new QFrame();
    FD->frame->setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    FD->frame->setLineWidth(kBorder);
    FD->viewport = new Viewport(FD->frame);
    FD->content = new QWidget(FD->viewport);
    FD->content->setGeometry(FD->origin.X, FD->origin.Y, kContentSize, kContentSize);
    FD->horizontal = new QScrollBar(Qt::Horizontal, FD->frame);
    FD->vertical = new QScrollBar(Qt::Vertical, FD->frame);
    FD->horizontal->hide();
    FD->vertical->hide();
    QObject::connect(FD->horizontal, &QScrollBar::valueChanged, [this](int value) {
        Application->Guard(this, [this, value] { FHorzScrollBar->SetPosition(value); });
    });
    QObject::connect(FD->vertical, &QScrollBar::valueChanged, [this](int value) {
        Application->Guard(this, [this, value] { FVertScrollBar->SetPosition(value); });
    });
    SetClientWidget(FD->content);
    AttachWidget(FD->frame);
    SetColor(clBtnFace);
    SetParentColor(true);
    SetBounds(0, 0, 185, 41);
}

TScrollBox::~TScrollBox()
{
    Destroying();
    // Children go while the viewport they live in still exists.
    RunWithoutThrowing([this] {
        while (ControlCount() > 0)
            delete Controls(ControlCount() - 1);
    });
}

void TScrollBox::SetBorderStyle(TFormBorderStyle Value)
{
    FBorderStyle = Value;
    FD->frame->setFrameStyle(Value == bsSingle ? QFrame::WinPanel | QFrame::Sunken : QFrame::NoFrame);
    LayOutFrame();
}

// Worked out from the box's own size, so it does not depend on LayOutFrame having run. A bordered
// box of 185 by 41 without bars gives 181 by 37.
TRect TScrollBox::ClientRect() const
{
    const int border = FBorderStyle == bsSingle ? kBorder : 0;
    const int bar = GetSystemMetrics(SM_CYHSCROLL);
    int width = Width() - 2 * border, height = Height() - 2 * border;
    if (FHorzScrollBar->IsScrollBarVisible())
        height -= bar;
    if (FVertScrollBar->IsScrollBarVisible())
        width -= GetSystemMetrics(SM_CXVSCROLL);
    return Rect(0, 0, std::max(width, 0), std::max(height, 0));
}

void TScrollBox::LayOutFrame()
{
    const int border = FBorderStyle == bsSingle ? kBorder : 0;
    const TRect client = ClientRect();
    FD->viewport->setGeometry(border, border, client.Width(), client.Height());
    const bool horizontal = FHorzScrollBar->IsScrollBarVisible();
    const bool vertical = FVertScrollBar->IsScrollBarVisible();
    FD->horizontal->setGeometry(
        border, border + client.Height(), client.Width(), GetSystemMetrics(SM_CYHSCROLL));
    FD->vertical->setGeometry(
        border + client.Width(), border, GetSystemMetrics(SM_CXVSCROLL), client.Height());
    FD->horizontal->setVisible(horizontal);
    FD->vertical->setVisible(vertical);
}

void TScrollBox::UpdateScrollBars()
{
    // ScrollBy shifts the children one by one with FScrolling set; a position clamped halfway
    // through could start a second scroll inside the first.
    if (FScrolling || IsDestroying())
        return;
    // Ranges come first: the bars' visibility, and through it ClientRect and MaxPosition, depend
    // on them.
    FHorzScrollBar->FRange = Private::Largest(FD->rights);
    FVertScrollBar->FRange = Private::Largest(FD->bottoms);
    LayOutFrame();
    // A shrunken range pulls the position back inside it.
    FHorzScrollBar->SetPosition(FHorzScrollBar->FPosition);
    FVertScrollBar->SetPosition(FVertScrollBar->FPosition);
    const TRect client = ClientRect();
    // setRange may clamp the bar's old value and report it, which would come back as a scroll. The
    // blockers last to the end of the method.
    const QSignalBlocker blockH(FD->horizontal), blockV(FD->vertical);
    FD->horizontal->setRange(0, FHorzScrollBar->MaxPosition());
    FD->horizontal->setPageStep(std::max(1, client.Width()));
    FD->horizontal->setSingleStep(FHorzScrollBar->Increment());
    FD->horizontal->setValue(FHorzScrollBar->FPosition);
    FD->vertical->setRange(0, FVertScrollBar->MaxPosition());
    FD->vertical->setPageStep(std::max(1, client.Height()));
    FD->vertical->setValue(FVertScrollBar->FPosition);
}

void TScrollBox::ScrollBy(int dx, int dy)
{
    FScrolling = true;
    // Clears the flag on an exception too; left set, it would stop UpdateScrollBars from doing
    // anything.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset { FScrolling };
    // Each child's place changes; their widgets stay where they are in the content, which moves.
    for (int i = 0; i < ControlCount(); ++i)
        ShiftChild(Controls(i), dx, dy);
    FD->origin = { FD->origin.X + dx, FD->origin.Y + dy };
    FD->content->move(FD->origin.X, FD->origin.Y);
    const QSignalBlocker blockH(FD->horizontal), blockV(FD->vertical);
    FD->horizontal->setValue(FHorzScrollBar->FPosition);
    FD->vertical->setValue(FVertScrollBar->FPosition);
}

TPoint TScrollBox::ChildWidgetOrigin() const
{
    return FD->origin;
}

// Adding the position turns a child's shifted place back into content coordinates, so scrolling
// leaves its edges unchanged. A child at 100, 50 wide, ends at 150; scrolled by 30 it stands at
// 70, and 30 + 70 + 50 is 150 again.
void TScrollBox::ChildBoundsChanged(TControl* child)
{
    if (child->Parent() == this && child->Visible())
        FD->Remember(child,
            { FHorzScrollBar->FPosition + child->Left() + child->Width(),
                FVertScrollBar->FPosition + child->Top() + child->Height() });
    else
        FD->Forget(child);
    UpdateScrollBars();
}

// A larger page lowers the last position: with range 500 and position 300, growing the page from
// 200 to 300 scrolls back to 200.
void TScrollBox::WMSize(TMessage& Message)
{
    TWinControl::WMSize(Message);
    UpdateScrollBars();
}

TPersistent* TScrollBox::PropertyObject(const String& Name)
{
    if (Name == "HorzScrollBar")
        return FHorzScrollBar.get();
    if (Name == "VertScrollBar")
        return FVertScrollBar.get();
    return TWinControl::PropertyObject(Name);
}

bool TScrollBox::ReadProperty(const String& Name, TReader& Reader)
{
    // Any word but bsNone gives the single border.
    if (Name == "BorderStyle")
        SetBorderStyle(Reader.ReadIdent() == "bsNone" ? bsNone : bsSingle);
    else
        return TWinControl::ReadProperty(Name, Reader);
    return true;
}

} // namespace platform
