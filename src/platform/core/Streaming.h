#pragma once
// Stored layouts: a text that lists components with their stored properties, read into a root
// component (a form). Components are created by class name, properties are applied in the order
// stored, events are bound to the root's handlers by name, references are resolved at the end,
// and every component read gets Loaded once all are read.
//
//   object Form1: TForm1
//     Caption = 'Cargar lista de imágenes...'
//     Font.Height = -11
//     Anchors = [akLeft, akTop]
//     Items.Strings = ('Ninguna' 'Debug')
//     Miniaturas = <>
//     OnShow = FormShow
//     object Panel1: TPanel
//       Left = 619
//     end
//   end

#include "PlatformExport.h"

#include "Classes.h"
#include "Colors.h"

#include <any>
#include <functional>
#include <memory>
#include <variant>
#include <vector>

namespace platform {

class MINIATURAS_PLATFORM_EXPORT EReadError : public Exception {
public:
    using Exception::Exception;
};

struct TLayoutValue;
using TLayoutItems = std::vector<std::vector<std::pair<String, TLayoutValue>>>;

// One stored value: integer, float, string, identifier, set, list of strings or collection items.
struct MINIATURAS_PLATFORM_EXPORT TLayoutValue {
    enum Kind { vaInt, vaFloat, vaString, vaIdent, vaSet, vaList, vaCollection } kind = vaInt;
    long long integer = 0;
    double real = 0;
    String text; // string or identifier
    std::vector<String> elements; // set members or list strings
    std::shared_ptr<TLayoutItems> items; // collection items, each a list of properties
};

using TComponentFactory = std::function<TComponent*(TComponent* owner)>;

// Makes a class known to the reader by its name.
MINIATURAS_PLATFORM_EXPORT void RegisterClass(const String& ClassName, TComponentFactory Factory);
template <typename T> void RegisterClass(const String& ClassName)
{
    RegisterClass(ClassName, [](TComponent* owner) { return new T(owner); });
}

class MINIATURAS_PLATFORM_EXPORT TReader {
public:
    // The value of the property being read, in the type its property needs.
    int ReadInteger() const;
    double ReadFloat() const;
    String ReadString() const;
    bool ReadBoolean() const;
    String ReadIdent() const;
    std::vector<String> ReadSet() const;
    std::vector<String> ReadStrings() const;
    // A colour by name ("clFuchsia") or number.
    TColor ReadColor() const;
    // Reads collection items: suspends updates, adds one item per stored item and reads its properties.
    void ReadCollection(TCollection* Collection);
    // The root's handler named by the value, as event type E; raises when there is none of that type.
    template <typename E> E ReadEvent() const
    {
        const std::any handler = FRoot->MethodAddress(ReadIdent());
        if (const E* event = std::any_cast<E>(&handler))
            return *event;
        throw EReadError(Format("Invalid property value: no handler %s for %s", ReadIdent(), FPropertyName));
    }
    // A reference to another component of the root by name, resolved once everything is read.
    template <typename T> void ReadReference(std::function<void(T*)> Assign)
    {
        const String name = ReadIdent();
        FFixups.push_back([this, name, Assign, line = FLine] {
            T* target = dynamic_cast<T*>(FRoot->FindComponent(name));
            if (!target)
                throw EReadError(Format("Line %d: Invalid property value: %s", line, name));
            Assign(target);
        });
    }
    TComponent* Root() const { return FRoot; }

    // Reads the layout text into Root, whose class must match the layout's first object.
    static void ReadRoot(TComponent* Root, const String& LayoutText);

private:
    explicit TReader(TComponent* root)
        : FRoot(root)
    {
    }
    struct Node;
    void ReadObject(const Node& node, TComponent* component);
    TComponent* CreateComponent(const Node& node, TComponent* enclosing);
    void ReadProperties(TPersistent* target, const std::vector<std::pair<String, TLayoutValue>>& properties);
    void ReadOne(TPersistent* target, const String& name, const TLayoutValue& value);
    [[noreturn]] void Invalid() const;

    TComponent* FRoot;
    const TLayoutValue* FValue = nullptr;
    String FPropertyName;
    int FLine = 0; // of the property being read
    std::vector<std::function<void()>> FFixups;
    std::vector<TComponent*> FLoaded;
};

} // namespace platform
