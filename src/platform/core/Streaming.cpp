/*
 * Turns layout text into live components in two stages. The lexer and parser first build a
 * complete tree of objects, properties and values, so a syntax error surfaces before the root is
 * touched. The reader then walks that tree depth first, creating components through the registered
 * factories and handing each property to its target, which pulls the value back through the typed
 * Read methods. The current value, property name and line are shared reader state, swapped as
 * reading moves on. References wait in a fixup list until the walk ends, and Loaded comes last.
 */
#include "Streaming.h"

#include <cctype>
#include <charconv>
#include <climits>
#include <map>

namespace platform {

namespace {

// --- the parsed layout

struct ParsedObject;

// One line of an object: a property with its value, or a nested object.
struct Entry {
    // For a nested object, name and value stay at their defaults and object is set. A null object
    // marks a property.
    String name;
    TLayoutValue value;
    int line = 0;
    // Held by pointer because ParsedObject is still incomplete here and contains a vector of
    // Entry.
    std::unique_ptr<ParsedObject> object;
};

struct ParsedObject {
    String name;
    String className;
    int line = 0;
    // Properties and nested objects share one list, so their stored order survives into reading.
    std::vector<Entry> entries;
};

// Callers rely on this not returning: ParseValue, for one, ends in a call to it instead of a
// return.
[[noreturn]] void SyntaxError(int line, const String& message)
{
    throw EReadError(Format("Line %d: %s", line, message));
}

// Ignores case by lowering both sides. It serves the layout's keywords and True/False, while class
// names are looked up in the registry exactly as written.
bool SameText(const String& a, const char* b)
{
    return LowerCase(a) == LowerCase(b);
}

// --- tokens

struct Token {
    // End is the default, so a freshly reset token already means end of text.
    enum Type { End, Ident, Integer, Float, Text, Symbol } type = End;
    String text; // identifier, string contents or the symbol
    // Not negative as the lexer fills it: a minus sign is a separate symbol that ParseValue
    // applies.
    long long integer = 0;
    double real = 0;
    int line = 1;

    bool Is(char symbol) const { return type == Symbol && text.size() == 1 && text[0] == symbol; }
    bool IsWord(const char* word) const { return type == Ident && SameText(text, word); }
};

// Encodes one code point in one to four bytes. For example 233 (0xE9) falls in the two-byte range:
// 0xC0 | 3 gives 0xC3 and 0x80 | 0x29 gives 0xA9.
void AppendUtf8(String& out, long code, int line)
{
    // Surrogate halves (0xD800 to 0xDFFF) and values above 0x10FFFF have no valid UTF-8 form, so
    // they are refused before any byte is written.
    if (code < 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        SyntaxError(line, Format("Invalid character code #%d", static_cast<int>(code)));
    const auto byte = [&out](long value) { out += static_cast<char>(value); };
    if (code < 0x80) {
        byte(code);
    } else if (code < 0x800) {
        byte(0xC0 | (code >> 6)), byte(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        byte(0xE0 | (code >> 12)), byte(0x80 | ((code >> 6) & 0x3F)), byte(0x80 | (code & 0x3F));
    } else {
        byte(0xF0 | (code >> 18)), byte(0x80 | ((code >> 12) & 0x3F));
        byte(0x80 | ((code >> 6) & 0x3F)), byte(0x80 | (code & 0x3F));
    }
}

// Keeps one token of lookahead: FToken is read ahead as soon as the previous token is taken. A bad
// character is therefore reported when the token before it is consumed. The text is held by
// reference and must outlive the lexer.
class Lexer {
public:
    explicit Lexer(const String& text)
        : FText(text)
    {
        Advance();
    }

    const Token& Current() const { return FToken; }
    // The copy is needed because Advance overwrites FToken.
    Token Take()
    {
        Token token = FToken;
        Advance();
        return token;
    }

private:
    // The cast matters here and in the other character tests: the cctype functions are undefined
    // for negative values, which bytes above 0x7F become where char is signed.
    static bool IsIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
    static bool IsIdentChar(char c) { return IsIdentStart(c) || std::isdigit(static_cast<unsigned char>(c)); }
    // Past the end this yields a zero byte, which is neither a digit nor an identifier character,
    // so the scanning loops stop there without a bounds check of their own.
    char Peek(std::size_t ahead = 0) const
    {
        return FPos + ahead < FText.size() ? FText[FPos + ahead] : '\0';
    }
    bool AtEnd() const { return FPos >= FText.size(); }

    void SkipBlanks()
    {
        while (!AtEnd() && std::isspace(static_cast<unsigned char>(Peek()))) {
            if (Peek() == '\n')
                ++FLine;
            ++FPos;
        }
    }

    void Advance()
    {
        // Blanks go first so that the token carries the line it starts on, not the line where the
        // previous one ended.
        SkipBlanks();
        FToken = Token();
        FToken.line = FLine;
        if (AtEnd())
            return;
        const char c = Peek();
        if (IsIdentStart(c))
            ReadIdent();
        else if (std::isdigit(static_cast<unsigned char>(c)) || c == '$')
            ReadNumber();
        else if (c == '\'' || c == '#')
            ReadText();
        else if (String("=:[](),<>+-{}").find(c) != String::npos) {
            FToken.type = Token::Symbol;
            FToken.text = String(1, c);
            ++FPos;
        } else {
            SyntaxError(FLine, Format("Invalid character '%s'", String(1, c)));
        }
    }

    // Dotted names ("Font.Height") are one identifier.
    void ReadIdent()
    {
        const std::size_t start = FPos;
        for (;;) {
            while (IsIdentChar(Peek()))
                ++FPos;
            // A dot is taken only when a name follows, so the inner loop has something to read
            // after it. A trailing dot is left behind and then fails as an invalid character.
            if (Peek() != '.' || !IsIdentStart(Peek(1)))
                break;
            ++FPos;
        }
        FToken.type = Token::Ident;
        FToken.text = FText.substr(start, FPos - start);
    }

    // Reads $ hexadecimal, decimal integers and floats. A fraction or an exponent makes the number
    // a float, so 1e3 is a float even though its value is whole, and ReadInteger will refuse it.
    void ReadNumber()
    {
        const std::size_t start = FPos;
        if (Peek() == '$') {
            ++FPos;
            while (std::isxdigit(static_cast<unsigned char>(Peek())))
                ++FPos;
            FToken.type = Token::Integer;
            ParseInteger(FText.substr(start + 1, FPos - start - 1), 16);
            return;
        }
        while (std::isdigit(static_cast<unsigned char>(Peek())))
            ++FPos;
        bool real = false;
        // The digit after the dot is required. In "1." the number ends at 1 and the dot is left
        // for the next token.
        if (Peek() == '.' && std::isdigit(static_cast<unsigned char>(Peek(1)))) {
            real = true;
            ++FPos;
            while (std::isdigit(static_cast<unsigned char>(Peek())))
                ++FPos;
        }
        if (Peek() == 'e' || Peek() == 'E') {
            real = true;
            ++FPos;
            if (Peek() == '+' || Peek() == '-')
                ++FPos;
            if (!std::isdigit(static_cast<unsigned char>(Peek())))
                SyntaxError(FLine, "Invalid number");
            while (std::isdigit(static_cast<unsigned char>(Peek())))
                ++FPos;
        }
        const String digits = FText.substr(start, FPos - start);
        // Catches a number that runs straight into a name, such as 12px, which would otherwise
        // split into two tokens.
        if (IsIdentChar(Peek()))
            SyntaxError(FLine, "Invalid number");
        if (real) {
            // Not strtod: the program's locale may write numbers with a comma.
            FToken.type = Token::Float;
            // Also fails for a value that a double cannot hold, such as 1e999.
            if (std::from_chars(digits.data(), digits.data() + digits.size(), FToken.real).ec != std::errc())
                SyntaxError(FLine, "Invalid number");
        } else {
            FToken.type = Token::Integer;
            ParseInteger(digits, 10);
        }
    }

    void ParseInteger(const String& digits, int base)
    {
        const char* end = digits.data() + digits.size();
        const auto [stop, error] = std::from_chars(digits.data(), end, FToken.integer, base);
        // Three separate failures: no digits at all (a lone $), a value beyond long long, or
        // characters left unread.
        if (digits.empty() || error != std::errc() || stop != end)
            SyntaxError(FLine, "Invalid number");
    }

    // Quoted parts ('' is a quote) and character codes (#233, #$E9) that follow each other make one string.
    void ReadText()
    {
        FToken.type = Token::Text;
        while (Peek() == '\'' || Peek() == '#') {
            if (Peek() == '\'') {
                ++FPos;
                for (;;) {
                    // A quoted part cannot span lines. Longer text is split into several strings
                    // joined with +, which ParseText puts together.
                    if (AtEnd() || Peek() == '\n' || Peek() == '\r')
                        SyntaxError(FLine, "Unterminated string");
                    if (Peek() == '\'') {
                        // A second quote means an escaped one: the first is skipped here and the
                        // second is appended below, so 'It''s' gives It's. A single quote closes
                        // the part.
                        if (Peek(1) != '\'')
                            break;
                        ++FPos;
                    }
                    FToken.text += FText[FPos++];
                }
                ++FPos;
            } else {
                ++FPos;
                const bool hex = Peek() == '$';
                if (hex)
                    ++FPos;
                const std::size_t start = FPos;
                while (hex ? std::isxdigit(static_cast<unsigned char>(Peek()))
                           : std::isdigit(static_cast<unsigned char>(Peek())))
                    ++FPos;
                // Decoded one code at a time and appended in place, so 'a'#233'b' becomes a, the
                // two bytes of é, then b.
                long code = 0;
                const char* first = FText.data() + start;
                const char* last = FText.data() + FPos;
                if (first == last || std::from_chars(first, last, code, hex ? 16 : 10).ec != std::errc())
                    SyntaxError(FLine, "Invalid character code");
                AppendUtf8(FToken.text, code, FLine);
            }
        }
    }

    const String& FText;
    std::size_t FPos = 0;
    int FLine = 1;
    Token FToken;
};

// --- grammar

class Parser {
public:
    explicit Parser(const String& text)
        : FLexer(text)
    {
    }

    // Exactly one top-level object is allowed. Anything after its end is an error.
    ParsedObject ParseLayout()
    {
        ParsedObject root = ParseObject();
        if (FLexer.Current().type != Token::End)
            SyntaxError(FLexer.Current().line, "End of layout expected");
        return root;
    }

private:
    Token Expect(Token::Type type, const char* what)
    {
        if (FLexer.Current().type != type)
            SyntaxError(FLexer.Current().line, Format("%s expected", what));
        return FLexer.Take();
    }

    void ExpectSymbol(char symbol)
    {
        if (!FLexer.Current().Is(symbol))
            SyntaxError(FLexer.Current().line, Format("'%s' expected", String(1, symbol)));
        FLexer.Take();
    }

    // object Name: TClass ... end
    ParsedObject ParseObject()
    {
        if (!FLexer.Current().IsWord("object"))
            SyntaxError(FLexer.Current().line, "'object' expected");
        ParsedObject object;
        // The braces of the grammar are words here: taking "object" also yields the line that
        // later messages about this component quote.
        object.line = FLexer.Take().line;
        object.name = Expect(Token::Ident, "Component name").text;
        ExpectSymbol(':');
        object.className = Expect(Token::Ident, "Class name").text;
        for (;;) {
            // This refers to the lexer's live token, which changes with every Take. The entry's
            // line is therefore copied before anything else is consumed.
            const Token& token = FLexer.Current();
            if (token.IsWord("end")) {
                FLexer.Take();
                return object;
            }
            Entry entry;
            entry.line = token.line;
            // Keywords win over property names, so a property called Object or End cannot be
            // stored.
            if (token.IsWord("object")) {
                entry.object = std::make_unique<ParsedObject>(ParseObject());
            } else {
                entry.name = Expect(Token::Ident, "Property name or 'end'").text;
                ExpectSymbol('=');
                entry.value = ParseValue();
            }
            object.entries.push_back(std::move(entry));
        }
    }

    // 'a' + 'b' joins strings across lines.
    String ParseText()
    {
        // Strings without a + between them stay separate, which is how ParseList tells its
        // elements apart: ('a' + 'b' 'c') gives ab and c.
        String text = Expect(Token::Text, "String").text;
        while (FLexer.Current().Is('+')) {
            FLexer.Take();
            text += Expect(Token::Text, "String").text;
        }
        return text;
    }

    TLayoutValue ParseValue()
    {
        TLayoutValue value;
        const Token& token = FLexer.Current();
        if (token.Is('-')) {
            FLexer.Take();
            // Refuses a second minus or a non-number, so the recursive call below goes at most one
            // level deep.
            if (FLexer.Current().type != Token::Integer && FLexer.Current().type != Token::Float)
                SyntaxError(FLexer.Current().line, "Number expected");
            value = ParseValue();
            // Both fields are negated without asking which is in use, since the other is zero. For
            // -11 the lexer gives 11 and this makes it -11. It cannot overflow because the lexed
            // integer is not negative.
            value.integer = -value.integer;
            value.real = -value.real;
            return value;
        }
        switch (token.type) {
        case Token::Integer:
            value.kind = TLayoutValue::vaInt;
            value.integer = FLexer.Take().integer;
            return value;
        case Token::Float:
            value.kind = TLayoutValue::vaFloat;
            value.real = FLexer.Take().real;
            return value;
        case Token::Text:
            value.kind = TLayoutValue::vaString;
            value.text = ParseText();
            return value;
        case Token::Ident:
            value.kind = TLayoutValue::vaIdent;
            value.text = FLexer.Take().text;
            return value;
        default:
            break;
        }
        if (token.Is('['))
            return ParseSet();
        if (token.Is('('))
            return ParseList();
        if (token.Is('<'))
            return ParseCollection();
        // The brace is a known symbol just so this clear message can be given. It is raised before
        // the brace is taken, so the binary data is not tokenised.
        if (token.Is('{'))
            SyntaxError(token.line, "Binary property values are not supported");
        SyntaxError(token.line, "Property value expected");
    }

    TLayoutValue ParseSet()
    {
        TLayoutValue value;
        value.kind = TLayoutValue::vaSet;
        ExpectSymbol('[');
        // [] gives an empty set. Once a comma has been read another name must follow, so a
        // trailing comma is an error.
        if (!FLexer.Current().Is(']')) {
            value.elements.push_back(Expect(Token::Ident, "Set element").text);
            while (FLexer.Current().Is(',')) {
                FLexer.Take();
                value.elements.push_back(Expect(Token::Ident, "Set element").text);
            }
        }
        ExpectSymbol(']');
        return value;
    }

    TLayoutValue ParseList()
    {
        TLayoutValue value;
        value.kind = TLayoutValue::vaList;
        ExpectSymbol('(');
        // At the end of the text ParseText raises, so a missing parenthesis cannot loop forever.
        while (!FLexer.Current().Is(')'))
            value.elements.push_back(ParseText());
        ExpectSymbol(')');
        return value;
    }

    // < item Name = value ... end item ... end >
    TLayoutValue ParseCollection()
    {
        TLayoutValue value;
        value.kind = TLayoutValue::vaCollection;
        // Allocated even for <>, so ReadCollection finds an empty list and not a null pointer.
        // Copies of the value share these items.
        value.items = std::make_shared<TLayoutItems>();
        ExpectSymbol('<');
        while (!FLexer.Current().Is('>')) {
            if (!FLexer.Current().IsWord("item"))
                SyntaxError(FLexer.Current().line, "'item' expected");
            FLexer.Take();
            // This reference stays valid while the item is parsed: a nested collection fills a
            // list of its own, and this one grows again only at the next item.
            auto& properties = value.items->emplace_back();
            while (!FLexer.Current().IsWord("end")) {
                String name = Expect(Token::Ident, "Property name or 'end'").text;
                ExpectSymbol('=');
                properties.emplace_back(std::move(name), ParseValue());
            }
            FLexer.Take();
        }
        ExpectSymbol('>');
        return value;
    }

    Lexer FLexer;
};

// --- the class registry

std::map<String, TComponentFactory>& Registry()
{
    // Built on first use, so classes may be registered during static initialisation whatever the
    // order of the translation units.
    static std::map<String, TComponentFactory> registry;
    return registry;
}

const TComponentFactory* FindFactory(const String& className)
{
    // The returned pointer stays good when more classes are registered, because map elements do
    // not move.
    const auto& registry = Registry();
    const auto it = registry.find(className);
    return it == registry.end() ? nullptr : &it->second;
}

} // namespace

void RegisterClass(const String& ClassName, TComponentFactory Factory)
{
    // Registering a name again replaces its earlier factory.
    Registry()[ClassName] = std::move(Factory);
}

// Lets the header name a tree node without exposing ParsedObject, which is local to this unit. It
// refers to the tree, which ReadRoot keeps alive for the whole read.
struct TReader::Node {
    const ParsedObject& object;
};

// --- values

void TReader::Invalid() const
{
    throw EReadError("Invalid property value");
}

int TReader::ReadInteger() const
{
    // The lexer accepts the full long long range, so the narrowing is checked here. The null test
    // covers a call made while no property is being read.
    if (!FValue || FValue->kind != TLayoutValue::vaInt || FValue->integer < INT_MIN
        || FValue->integer > INT_MAX)
        Invalid();
    return static_cast<int>(FValue->integer);
}

double TReader::ReadFloat() const
{
    // An integer is accepted too, so a whole number may be stored without a fraction.
    if (FValue && FValue->kind == TLayoutValue::vaFloat)
        return FValue->real;
    if (FValue && FValue->kind == TLayoutValue::vaInt)
        return static_cast<double>(FValue->integer);
    Invalid();
}

String TReader::ReadString() const
{
    if (!FValue || FValue->kind != TLayoutValue::vaString)
        Invalid();
    return FValue->text;
}

bool TReader::ReadBoolean() const
{
    if (FValue && FValue->kind == TLayoutValue::vaIdent) {
        if (SameText(FValue->text, "True"))
            return true;
        if (SameText(FValue->text, "False"))
            return false;
    }
    Invalid();
}

String TReader::ReadIdent() const
{
    if (!FValue || FValue->kind != TLayoutValue::vaIdent)
        Invalid();
    return FValue->text;
}

std::vector<String> TReader::ReadSet() const
{
    if (!FValue || FValue->kind != TLayoutValue::vaSet)
        Invalid();
    return FValue->elements;
}

std::vector<String> TReader::ReadStrings() const
{
    if (!FValue || FValue->kind != TLayoutValue::vaList)
        Invalid();
    return FValue->elements;
}

void TReader::ReadCollection(TCollection* Collection)
{
    if (!FValue || FValue->kind != TLayoutValue::vaCollection)
        Invalid();
    // The items stay alive while nested reads move FValue elsewhere.
    const std::shared_ptr<TLayoutItems> items = FValue->items;
    // Both the normal and the failing path must reach EndUpdate once, or the collection would be
    // left with its updates suspended. The stored items replace what was there, because Clear runs
    // before the first Add.
    Collection->BeginUpdate();
    try {
        Collection->Clear();
        for (const auto& properties : *items)
            ReadProperties(Collection->Add(), properties);
    } catch (...) {
        Collection->EndUpdate();
        throw;
    }
    Collection->EndUpdate();
}

// --- objects and properties

void TReader::ReadProperties(
    TPersistent* target, const std::vector<std::pair<String, TLayoutValue>>& properties)
{
    for (const auto& [name, value] : properties)
        ReadOne(target, name, value);
}

// Applies one property, following dotted names one part at a time. Font.Height asks the target for
// its Font object and then sets Height on that, so FPropertyName holds only the last part.
void TReader::ReadOne(TPersistent* target, const String& name, const TLayoutValue& value)
{
    if (const auto dot = name.find('.'); dot != String::npos) {
        const String head = name.substr(0, dot);
        TPersistent* object = target->PropertyObject(head);
        if (!object)
            throw EReadError(Format("Property %s does not exist", head));
        ReadOne(object, name.substr(dot + 1), value);
        return;
    }
    // Collections read nested properties through this reader; the outer property comes back after.
    struct Current {
        TReader& reader;
        const TLayoutValue* value;
        String name;
        // Runs on return and on a throw alike. When a collection inside property Items reads an
        // item's Caption, the value and name go back to those of Items afterwards.
        ~Current() { reader.FValue = value, reader.FPropertyName = std::move(name); }
    } saved { *this, FValue, FPropertyName };
    FValue = &value;
    FPropertyName = name;
    // The target calls back into the Read methods, which look at FValue, so both fields must be
    // set first. False means it does not know the name.
    if (!target->ReadProperty(name, *this))
        throw EReadError(Format("Property %s does not exist", name));
}

// The root is passed to the factory as owner of every component, however deep, while the enclosing
// object becomes its parent. Name lookups can then go through the root alone.
TComponent* TReader::CreateComponent(const Node& node, TComponent* enclosing)
{
    const ParsedObject& object = node.object;
    const TComponentFactory* factory = FindFactory(object.className);
    if (!factory)
        throw EReadError(Format("Line %d: Class %s not found", object.line, object.className));
    // Checked before creation, so a duplicate name leaves no new component to clean up.
    if (FRoot->FindComponent(object.name))
        throw EReadError(Format("Line %d: A component named %s already exists", object.line, object.name));
    TComponent* component = (*factory)(FRoot);
    // Recorded before the calls that follow, so that ReadRoot deletes this component if one of
    // them throws.
    FLoaded.push_back(component);
    component->BeginLoading();
    component->SetName(object.name);
    component->SetParentComponent(enclosing);
    return component;
}

void TReader::ReadObject(const Node& node, TComponent* component)
{
    for (const Entry& entry : node.object.entries) {
        if (entry.object) {
            const Node child { *entry.object };
            // Outside the try block below, so an error deep in the tree gets its line and
            // component name once, not again at each enclosing level. The child is completely read
            // before the next entry of this component.
            ReadObject(child, CreateComponent(child, component));
            continue;
        }
        // ReadReference copies this line into its fixup, which runs long after the reader has
        // moved on. Properties of collection items report the line of the collection property
        // itself.
        FLine = entry.line;
        try {
            ReadOne(component, entry.name, entry.value);
        } catch (const std::exception& e) {
            throw EReadError(Format(
                "Line %d: Error reading %s.%s: %s", entry.line, component->Name(), entry.name, e.what()));
        }
    }
}

void TReader::ReadRoot(TComponent* Root, const String& LayoutText)
{
    // The whole text is parsed first, so a syntax error or a wrong class leaves Root unchanged.
    const ParsedObject layout = Parser(LayoutText).ParseLayout();
    if (layout.className != Root->ClassName())
        throw EReadError(Format(
            "Line %d: The layout is of class %s, not %s", layout.line, layout.className, Root->ClassName()));
    TReader reader(Root);
    Root->BeginLoading();
    Root->SetName(layout.name);
    try {
        reader.ReadObject(Node { layout }, Root);
        // Run once every component exists, so a property may refer to one stored later in the
        // layout. The fixups use this reader and so must run before it goes out of scope. A name
        // that does not resolve raises and undoes the read.
        for (const auto& fixup : reader.FFixups)
            fixup();
    } catch (...) {
        // A half-read layout leaves nothing behind: the last created goes first, before its parent.
        for (auto it = reader.FLoaded.rbegin(); it != reader.FLoaded.rend(); ++it)
            delete *it;
        throw;
    }
    // Creation order, so an enclosing component gets Loaded before the ones inside it, and the
    // root comes last. By now all properties and references are set.
    for (TComponent* component : reader.FLoaded)
        component->Loaded();
    Root->Loaded();
}

} // namespace platform
