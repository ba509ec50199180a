// The window as a screen reader walks it through Qt's accessibility, from the window down.
#include "WindowFixture.h"

#include <QAccessible>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <string>
#include <vector>

using namespace windowtest;
using namespace platform;

namespace {

// Tree copies the role, name and focus flag out of each interface, so the checks compare plain
// values and hold no accessibility pointers.
struct Found {
    QAccessible::Role role;
    std::string name;
    bool focusable;
    // The widget of one of the window's controls, rather than a part inside one.
    bool control = false;
};

// An object counts only when it is the very widget its control returns from Widget(). A part
// within a control, such as the line edit inside a spin box, fails that comparison and is not
// counted as a control of its own. A null object, or one that is not a widget, gives false.
bool IsControlWidget(QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    const TControl* control = widget ? TControl::FromWidget(widget) : nullptr;
    return control && control->Widget() == widget;
}

class ScreenReaderTest : public WindowTest {
protected:
    ScreenReaderTest() { Show(); }

    // Every interface under the window, depth first.
    std::vector<Found> Tree() const
    {
        std::vector<Found> found;
        Walk(QAccessible::queryAccessibleInterface(form->Widget()), found);
        return found;
    }

private:
    static void Walk(QAccessibleInterface* iface, std::vector<Found>& found)
    {
        // A null interface ends this branch, so the root query and the child lookups below need no
        // checks of their own.
        if (!iface)
            return;
        const QAccessible::State state = iface->state();
        // Only the node itself is left out when it is invisible; the loop below still walks its
        // children.
        if (!state.invisible)
            found.push_back({ iface->role(), iface->text(QAccessible::Name).toStdString(),
                bool(state.focusable), IsControlWidget(iface->object()) });
        for (int i = 0; i < iface->childCount(); ++i)
            Walk(iface->child(i), found);
    }
};

TEST_F(ScreenReaderTest, TheControlsWithoutACaptionAreNamedForWhatTheyDo)
{
    const std::vector<Found> tree = Tree();
    const Found expected[] = {
        { QAccessible::Button, "Ir a la primera imagen de la lista", true },
        { QAccessible::Button, "Ir a la anterior imagen de la lista", true },
        { QAccessible::Button, "Ir a la siguiente imagen de la lista", true },
        { QAccessible::Button, "Ir a la última imagen de la lista", true },
        { QAccessible::SpinBox, "Índice de la imagen seleccionada", true },
        { QAccessible::Slider, "Altura de las miniaturas", true },
        { QAccessible::List, "Miniaturas", true },
        { QAccessible::SpinBox, "Separador", true },
        { QAccessible::SpinBox, "Ancho miniatura", true },
        { QAccessible::SpinBox, "Velocidad de rotación", true },
        { QAccessible::EditableText, "Instrucciones", true },
        { QAccessible::EditableText, "Texto asociado a la imagen", true },
        { QAccessible::List, "Lista de imágenes", true },
    };
    // Each name must appear with its role and be focusable on one and the same node. Order and
    // additional nodes do not matter, since the whole tree is searched for each entry.
    for (const Found& e : expected) {
        SCOPED_TRACE(e.name);
        const auto match = std::find_if(tree.begin(), tree.end(),
            [&](const Found& f) { return f.name == e.name && f.role == e.role && f.focusable; });
        EXPECT_NE(match, tree.end());
    }
}

TEST_F(ScreenReaderTest, NoControlTheKeyboardReachesIsNameless)
{
    // Counted so that the test cannot pass on an empty or cut-off walk, where the name check would
    // never run.
    int controls = 0;
    for (const Found& f : Tree())
        if (f.control && f.focusable) {
            ++controls;
            EXPECT_FALSE(f.name.empty()) << "a control of role " << f.role;
        }
    // The walk reached the window's controls (some thirty take the keys).
    EXPECT_GT(controls, 20);
}

} // namespace
