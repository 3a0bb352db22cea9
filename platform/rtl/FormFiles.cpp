#include "sonolog/platform/rtl/FormFiles.h"

#include "sonolog/platform/rtl/ClassRegistry.h"
#include "sonolog/platform/rtl/Exceptions.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <memory>
#include <optional>
#include <sstream>
#include <unordered_map>
#include <vector>

namespace sonolog::rtl {
namespace {

// ---------------------------------------------------------------- writing

std::string QuotedString(const std::string& Value) {
  std::string text;
  bool quoted = false;
  for (const char c : Value) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32) {
      if (quoted) text += '\'';
      quoted = false;
      text += '#' + std::to_string(byte);
      continue;
    }
    if (!quoted) text += '\'';
    quoted = true;
    text += c;
    if (c == '\'') text += '\'';
  }
  if (quoted) text += '\'';
  return text.empty() ? "''" : text;
}

} // namespace

std::optional<std::string> PropertyValueText(const TPropInfo& Property, const TComponent& Component) {
  switch (Property.Kind) {
  case TTypeKind::tkInteger: {
    const std::int64_t value = Property.GetOrd(Component);
    if (Property.Idents != nullptr)
      if (auto name = IntToIdent(*Property.Idents, value)) return name;
    return std::to_string(value);
  }
  case TTypeKind::tkEnumeration: {
    // A setter that stores any byte may hold an ordinal without a name; it
    // is written as its number, which reading accepts.
    const std::int64_t value = Property.GetOrd(Component);
    const std::string name = GetEnumName(Property, value);
    return name.empty() ? std::to_string(value) : name;
  }
  case TTypeKind::tkBoolean: return Property.GetOrd(Component) != 0 ? "True" : "False";
  case TTypeKind::tkSet: return SetToString(Property, Property.GetOrd(Component));
  case TTypeKind::tkString: return QuotedString(Property.GetStr(Component));
  case TTypeKind::tkClass: {
    const TComponent* target = Property.GetObj(Component);
    if (target == nullptr || target->Name().empty()) return std::nullopt;
    return target->Name();
  }
  case TTypeKind::tkMethod: return std::nullopt;
  }
  return std::nullopt;
}

namespace {

// A property without a setter cannot be read back, so it is not written.
bool Writable(const TPropInfo& Property) {
  switch (Property.Kind) {
  case TTypeKind::tkInteger:
  case TTypeKind::tkEnumeration:
  case TTypeKind::tkBoolean:
  case TTypeKind::tkSet: return static_cast<bool>(Property.SetOrd);
  case TTypeKind::tkString: return static_cast<bool>(Property.SetStr);
  case TTypeKind::tkClass: return static_cast<bool>(Property.SetObj);
  case TTypeKind::tkMethod: return static_cast<bool>(Property.SetMethod);
  }
  return false;
}

// A property that holds its declared default is left out, as the platform's
// writer leaves it out: reading a new component already gives that value.
bool HoldsDefault(const TPropInfo& Property, const TComponent& Component) {
  if (!Property.Default) return false;
  switch (Property.Kind) {
  case TTypeKind::tkInteger:
  case TTypeKind::tkEnumeration:
  case TTypeKind::tkBoolean:
  case TTypeKind::tkSet: return Property.GetOrd(Component) == *Property.Default;
  default: return false;
  }
}

void WriteObject(std::ostringstream& Out, const TComponent& Root, const TComponent& Component, int Depth) {
  const std::string indent(static_cast<std::size_t>(Depth) * 2, ' ');
  Out << indent << "object " << Component.Name() << ": " << Component.ClassName() << "\n";
  for (const TPropInfo& property : PropertiesOf(Component)) {
    if (!Writable(property) || HoldsDefault(property, Component)) continue;
    if (auto value = PropertyValueText(property, Component))
      Out << indent << "  " << property.Name << " = " << *value << "\n";
  }
  for (int i = 0; i < Root.ComponentCount(); ++i) {
    const TComponent& child = *Root.Components(i);
    const TComponent* holder = child.GetParentComponent();
    // A component nests in what holds it on screen; everything else in the root.
    const bool inside =
        holder == &Component || (&Component == &Root && (holder == nullptr || holder->Owner() != &Root));
    if (inside) WriteObject(Out, Root, child, Depth + 1);
  }
  Out << indent << "end\n";
}

// ---------------------------------------------------------------- reading

enum class TTokenKind { tkIdent, tkNumber, tkString, tkSymbol, tkEnd };

struct TToken {
  TTokenKind Kind = TTokenKind::tkEnd;
  std::string Text;  // as written
  std::string Value; // a string token's value
  std::int64_t Line = 0;
};

// A word longer than this is cut in a message: a form may hold a string of
// any length, and the message only has to show where the reader stopped.
constexpr std::size_t MaxShownWord = 60;

[[noreturn]] void Fail(std::int64_t Line, const std::string& What, const std::string& Word) {
  const std::string shown = Word.size() > MaxShownWord ? Word.substr(0, MaxShownWord) + "..." : Word;
  throw EReadError("Error reading form file: line " + std::to_string(Line) + ": " + What + " '" + shown + "'");
}

class TLexer {
public:
  explicit TLexer(const std::string& Text) : FText(Text) {}

  TToken Next() {
    SkipBlanks();
    TToken token;
    token.Line = FLine;
    if (FAt >= FText.size()) return token;
    const char c = FText[FAt];
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      token.Kind = TTokenKind::tkIdent;
      while (FAt < FText.size() &&
             (std::isalnum(static_cast<unsigned char>(FText[FAt])) || FText[FAt] == '_' || FText[FAt] == '.'))
        token.Text += FText[FAt++];
      return token;
    }
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '$') {
      token.Kind = TTokenKind::tkNumber;
      token.Text += FText[FAt++];
      // Letters are taken in too, so that "12x" is reported as one bad number.
      while (FAt < FText.size() && (std::isalnum(static_cast<unsigned char>(FText[FAt])) || FText[FAt] == '_'))
        token.Text += FText[FAt++];
      return token;
    }
    if (c == '\'' || c == '#') return StringToken(token);
    token.Kind = TTokenKind::tkSymbol;
    token.Text = std::string(1, FText[FAt++]);
    return token;
  }

private:
  void SkipBlanks() {
    while (FAt < FText.size() && std::isspace(static_cast<unsigned char>(FText[FAt]))) {
      if (FText[FAt] == '\n') ++FLine;
      ++FAt;
    }
  }

  // 'quoted' pieces and #code characters, written one after the other.
  TToken StringToken(TToken& Token) {
    Token.Kind = TTokenKind::tkString;
    const std::size_t start = FAt;
    while (FAt < FText.size() && (FText[FAt] == '\'' || FText[FAt] == '#')) {
      if (FText[FAt] == '#') {
        std::size_t end = ++FAt;
        while (end < FText.size() && std::isdigit(static_cast<unsigned char>(FText[end]))) ++end;
        if (end == FAt || end - FAt > 3) Fail(FLine, "invalid character code", FText.substr(start, end - start));
        const int code = std::stoi(FText.substr(FAt, end - FAt));
        if (code > 255) Fail(FLine, "invalid character code", FText.substr(start, end - start));
        Token.Value += static_cast<char>(code);
        FAt = end;
        continue;
      }
      ++FAt;
      for (;;) {
        if (FAt >= FText.size() || FText[FAt] == '\n')
          Fail(FLine, "unterminated string", FText.substr(start, FAt - start));
        if (FText[FAt] == '\'') {
          if (FAt + 1 < FText.size() && FText[FAt + 1] == '\'') {
            Token.Value += '\'';
            FAt += 2;
            continue;
          }
          ++FAt;
          break;
        }
        Token.Value += FText[FAt++];
      }
    }
    Token.Text = FText.substr(start, FAt - start);
    return Token;
  }

  const std::string& FText;
  std::size_t FAt = 0;
  std::int64_t FLine = 1;
};

struct TFixup {
  TComponent* Component;
  const TPropInfo* Property;
  std::string Target;
  std::int64_t Line;
};

class TFormReader {
public:
  TFormReader(const std::string& Text, const TMethodResolver& Methods) : FLexer(Text), FMethods(Methods) { Advance(); }

  TComponent* ReadRoot(TComponent* Owner) {
    std::unique_ptr<TComponent> root;
    try {
      ReadObject(Owner, nullptr, root, 1);
      if (FToken.Kind != TTokenKind::tkEnd) Fail(FToken.Line, "text after the end of the form", FToken.Text);
      ResolveFixups(*root);
    } catch (...) {
      // The root owns everything created so far; deleting it frees it all.
      root.reset();
      throw;
    }
    return root.release();
  }

private:
  void Advance() { FToken = FLexer.Next(); }

  bool IsWord(const char* Word) const { return FToken.Kind == TTokenKind::tkIdent && FToken.Text == Word; }

  std::string Expect(TTokenKind Kind, const char* What) {
    if (FToken.Kind != Kind) Fail(FToken.Line, std::string("expected ") + What + ", found", Shown(FToken));
    std::string text = FToken.Text;
    Advance();
    return text;
  }

  static std::string Shown(const TToken& Token) { return Token.Kind == TTokenKind::tkEnd ? "end of file" : Token.Text; }

  // Reads one object block at nesting level Level (the root is level 1). The
  // first creates the root (into Root, so that a later failure can free it);
  // the others are owned by the root.
  void ReadObject(TComponent* Owner, TComponent* Enclosing, std::unique_ptr<TComponent>& Root, int Level) {
    if (!IsWord("object")) Fail(FToken.Line, "expected object, found", Shown(FToken));
    Advance();
    const std::int64_t line = FToken.Line;
    const std::string name = Expect(TTokenKind::tkIdent, "a component name");
    // Each level is a call of this function, so the depth is limited before
    // a deep text can exhaust the stack.
    if (Level > MaxFormNesting)
      Fail(line, "objects nested more than " + std::to_string(MaxFormNesting) + " levels deep", name);
    // Creating, naming and freeing an owned component each visit all its
    // siblings, so the time of a form grows with the square of its objects;
    // the count is limited to keep that time short.
    if (++FObjects > MaxFormObjects)
      Fail(line, "more than " + std::to_string(MaxFormObjects) + " objects in one form", name);
    if (FToken.Text != ":") Fail(FToken.Line, "expected ':', found", Shown(FToken));
    Advance();
    const std::int64_t classLine = FToken.Line;
    const std::string className = Expect(TTokenKind::tkIdent, "a class name");
    const TComponentClass* cls = FindClass(className);
    if (cls == nullptr) Fail(classLine, "unknown class", className);

    TComponent* component = nullptr;
    if (!Root) {
      Root.reset(cls->Create(Owner));
      component = Root.get();
    } else {
      component = cls->Create(Root.get());
      component->SetParentComponent(Enclosing);
    }
    try {
      component->SetName(name);
    } catch (const Exception& e) {
      Fail(line, e.Message() + ":", name);
    }

    while (!IsWord("end")) {
      if (FToken.Kind == TTokenKind::tkEnd) Fail(FToken.Line, "missing end of object", name);
      if (IsWord("object")) {
        ReadObject(Owner, component, Root, Level + 1);
        continue;
      }
      ReadProperty(*component, *cls);
    }
    Advance();
  }

  void ReadProperty(TComponent& Component, const TComponentClass& Class) {
    const std::int64_t line = FToken.Line;
    const std::string name = Expect(TTokenKind::tkIdent, "a property name");
    const TPropInfo* property = Class.Properties != nullptr ? FindPropInfo(*Class.Properties, name) : nullptr;
    if (property == nullptr) Fail(line, "unknown property", name);
    if (!Writable(*property)) Fail(line, "read-only property", name);
    if (FToken.Text != "=") Fail(FToken.Line, "expected '=', found", Shown(FToken));
    Advance();
    if (property->Kind == TTypeKind::tkSet) {
      ReadSet(Component, *property);
      return;
    }
    const TToken value = FToken;
    Advance();
    try {
      SetValue(Component, *property, value);
    } catch (const EReadError&) {
      throw;
    } catch (const Exception& e) {
      Fail(value.Line, "invalid value for " + name + " (" + e.Message() + ")", value.Text);
    }
  }

  // [] or [name, name, ...]: the elements' names, ignoring ASCII case, in any
  // order; a name given twice counts once.
  void ReadSet(TComponent& Component, const TPropInfo& Property) {
    const std::int64_t line = FToken.Line;
    if (FToken.Text != "[" || FToken.Kind != TTokenKind::tkSymbol)
      Fail(line, "invalid value for " + Property.Name, Shown(FToken));
    Advance();
    std::int64_t value = 0;
    bool first = true;
    while (FToken.Kind != TTokenKind::tkSymbol || FToken.Text != "]") {
      if (!first) {
        if (FToken.Text != ",") Fail(FToken.Line, "expected ',' or ']', found", Shown(FToken));
        Advance();
      }
      first = false;
      const std::int64_t element =
          FToken.Kind == TTokenKind::tkIdent ? GetEnumValue(Property, FToken.Text) : std::int64_t(-1);
      if (element < 0 || element >= 63) Fail(FToken.Line, "invalid value for " + Property.Name, Shown(FToken));
      value |= std::int64_t(1) << element;
      Advance();
    }
    Advance();
    try {
      Property.SetOrd(Component, value);
    } catch (const Exception& e) {
      Fail(line, "invalid value for " + Property.Name + " (" + e.Message() + ")", SetToString(Property, value));
    }
  }

  void SetValue(TComponent& Component, const TPropInfo& Property, const TToken& Value) {
    const auto invalid = [&] { Fail(Value.Line, "invalid value for " + Property.Name, Shown(Value)); };
    switch (Property.Kind) {
    case TTypeKind::tkInteger: {
      if (Value.Kind == TTokenKind::tkIdent && Property.Idents != nullptr) {
        const std::optional<std::int64_t> named = IdentToInt(*Property.Idents, Value.Text);
        if (!named) invalid();
        Property.SetOrd(Component, *named);
        return;
      }
      if (Value.Kind != TTokenKind::tkNumber) invalid();
      Property.SetOrd(Component, ParseInteger(Value));
      return;
    }
    case TTypeKind::tkEnumeration: {
      // Older files of ours hold some enumerations as ordinals; the setter
      // refuses one outside the type.
      if (Value.Kind == TTokenKind::tkNumber) return Property.SetOrd(Component, ParseInteger(Value));
      if (Value.Kind != TTokenKind::tkIdent) invalid();
      const std::int64_t ordinal = GetEnumValue(Property, Value.Text);
      if (ordinal < 0) invalid();
      Property.SetOrd(Component, ordinal);
      return;
    }
    case TTypeKind::tkBoolean: {
      const std::int64_t truth = Value.Kind == TTokenKind::tkIdent ? GetEnumValue(Property, Value.Text) : -1;
      if (truth < 0) invalid();
      Property.SetOrd(Component, truth);
      return;
    }
    case TTypeKind::tkString: {
      if (Value.Kind != TTokenKind::tkString) invalid();
      Property.SetStr(Component, Value.Value);
      return;
    }
    case TTypeKind::tkClass: {
      if (Value.Kind != TTokenKind::tkIdent) invalid();
      FFixups.push_back({&Component, &Property, Value.Text, Value.Line});
      return;
    }
    case TTypeKind::tkSet: return; // ReadSet reads a set's several words
    case TTypeKind::tkMethod: {
      if (Value.Kind != TTokenKind::tkIdent) invalid();
      TNotifyEvent handler = FMethods ? FMethods(Value.Text) : TNotifyEvent{};
      if (!handler) Fail(Value.Line, "unknown method", Value.Text);
      Property.SetMethod(Component, std::move(handler));
      return;
    }
    }
  }

  // Decimal with an optional minus, or hexadecimal after '$' with no sign; a
  // value outside 64 bits is invalid here, one outside the property's own
  // range is refused by its setter.
  static std::int64_t ParseInteger(const TToken& Value) {
    const std::string& text = Value.Text;
    const bool hex = text[0] == '$';
    const std::size_t first = hex || text[0] == '-' ? 1 : 0;
    const auto digit = [hex](char C) {
      return hex ? std::isxdigit(static_cast<unsigned char>(C)) != 0 : std::isdigit(static_cast<unsigned char>(C)) != 0;
    };
    if (first == text.size() || !std::all_of(text.begin() + static_cast<std::ptrdiff_t>(first), text.end(), digit))
      Fail(Value.Line, "invalid number", text);
    try {
      return hex ? std::stoll(text.substr(1), nullptr, 16) : std::stoll(text, nullptr, 10);
    } catch (const std::out_of_range&) {
      Fail(Value.Line, "invalid number", text);
    }
  }

  static std::string LowerCase(std::string Text) {
    for (char& c : Text)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return Text;
  }

  // References may name components that come later in the text. They are
  // looked up in an index, as a form may hold many of them, and component
  // names compare ignoring ASCII case.
  void ResolveFixups(TComponent& Root) {
    std::unordered_map<std::string, TComponent*> byName;
    for (int i = 0; i < Root.ComponentCount(); ++i)
      byName.emplace(LowerCase(Root.Components(i)->Name()), Root.Components(i));
    for (const TFixup& fixup : FFixups) {
      TComponent* target = nullptr;
      if (Root.Name() == fixup.Target) {
        target = &Root;
      } else if (const auto found = byName.find(LowerCase(fixup.Target)); found != byName.end()) {
        target = found->second;
      }
      if (target == nullptr) Fail(fixup.Line, "unknown component", fixup.Target);
      try {
        fixup.Property->SetObj(*fixup.Component, target);
      } catch (const Exception& e) {
        Fail(fixup.Line, "invalid value for " + fixup.Property->Name + " (" + e.Message() + ")", fixup.Target);
      }
    }
  }

  TLexer FLexer;
  const TMethodResolver& FMethods;
  TToken FToken;
  std::vector<TFixup> FFixups;
  int FObjects = 0;
};

} // namespace

std::string WriteComponentText(const TComponent& Root) {
  std::ostringstream out;
  WriteObject(out, Root, Root, 0);
  return out.str();
}

TComponent* ReadComponentText(const std::string& Text, TComponent* Owner, const TMethodResolver& Methods) {
  return TFormReader(Text, Methods).ReadRoot(Owner);
}

} // namespace sonolog::rtl
