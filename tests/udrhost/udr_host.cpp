// The engine's side of the UDR plugin interfaces: status, message metadata and builders, the
// routine's metadata, the external context and the plugin that the module registers with. Every
// interface is one of the ...Impl templates of firebird/Interface.h, so the module sees the same
// C-level vtables that the server gives it.
#include "udr_host.h"

#include <firebird/Interface.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <list>
#include <map>
#include <utility>

#include "platform/library.h"

namespace tevrak::test::udr {

using Firebird::FbException;
using Firebird::IExternalContext;
using Firebird::IExternalFunction;
using Firebird::IMessageMetadata;
using Firebird::IMetadataBuilder;
using Firebird::IStatus;
using Firebird::IUdrFunctionFactory;
using Firebird::IUdrProcedureFactory;
using Firebird::IUdrTriggerFactory;
using Firebird::ThrowStatusWrapper;

namespace {

// --- Status --------------------------------------------------------------------------------

// Copies an error or warning vector with the strings it points to, so that a module's
// temporary text outlives the call that set it.
struct StatusVector {
  // The starting vector is code 0, which means no error.
  std::vector<intptr_t> items{isc_arg_gds, 0, isc_arg_end};
  // A list, because items points at the characters of these strings: a growing vector would move
  // its strings, and short ones carry their characters with them.
  std::list<std::string> strings;

  // The copy is built aside and moved in at the end, so the source may be this object's own
  // vector. Moving the list keeps its nodes, and with them the pointers in the copy, in place.
  void Assign(const intptr_t* value, unsigned length) {
    std::vector<intptr_t> copy;
    std::list<std::string> texts;
    for (unsigned i = 0; i < length && value[i] != isc_arg_end;) {
      const intptr_t kind = value[i];
      // This entry takes three words: kind, length and an address whose text need not end in a
      // zero. It is stored as a two-word isc_arg_string, so a stored vector consists of pairs up
      // to its end mark, which StatusText relies on.
      if (kind == isc_arg_cstring) {
        texts.emplace_back(reinterpret_cast<const char*>(value[i + 2]), static_cast<std::size_t>(value[i + 1]));
        copy.insert(copy.end(), {isc_arg_string, reinterpret_cast<intptr_t>(texts.back().c_str())});
        i += 3;
        continue;
      }
      // For these kinds the second word is the address of a zero-terminated text, which has to be
      // copied; for the others it is a plain value.
      if (kind == isc_arg_string || kind == isc_arg_interpreted || kind == isc_arg_sql_state) {
        texts.emplace_back(reinterpret_cast<const char*>(value[i + 1]));
        copy.insert(copy.end(), {kind, reinterpret_cast<intptr_t>(texts.back().c_str())});
      } else {
        copy.insert(copy.end(), {kind, value[i + 1]});
      }
      i += 2;
    }
    copy.push_back(isc_arg_end);
    items = std::move(copy);
    strings = std::move(texts);
  }

  // Assigning an empty vector leaves just the end mark, so the size is tested before the second
  // word is read.
  bool Set() const { return items.size() > 2 && items[0] == isc_arg_gds && items[1] != 0; }
};

// Counts the words before the end mark: a code followed by one string gives 4.
unsigned VectorLength(const intptr_t* value) {
  unsigned length = 0;
  while (value[length] != isc_arg_end) length += value[length] == isc_arg_cstring ? 3 : 2;
  return length;
}

// dispose deletes the object, which suits those handed out by clone and HostMaster::getStatus. The
// ones that live on the stack, as in Checked and Raise, must not be disposed.
class HostStatus final : public Firebird::IStatusImpl<HostStatus, ThrowStatusWrapper> {
 public:
  void dispose() override { delete this; }
  void init() override {
    errors_ = {};
    warnings_ = {};
  }
  unsigned getState() const override {
    return (errors_.Set() ? STATE_ERRORS : 0) | (warnings_.Set() ? STATE_WARNINGS : 0);
  }
  void setErrors2(unsigned length, const intptr_t* value) override { errors_.Assign(value, length); }
  void setWarnings2(unsigned length, const intptr_t* value) override { warnings_.Assign(value, length); }
  void setErrors(const intptr_t* value) override { errors_.Assign(value, VectorLength(value)); }
  void setWarnings(const intptr_t* value) override { warnings_.Assign(value, VectorLength(value)); }
  const intptr_t* getErrors() const override { return errors_.items.data(); }
  const intptr_t* getWarnings() const override { return warnings_.items.data(); }
  // The setters copy the strings as well, so the clone does not depend on the status it came from.
  // The caller disposes of it.
  IStatus* clone() const override {
    auto* copy = new HostStatus;
    copy->setErrors(getErrors());
    copy->setWarnings(getWarnings());
    return copy;
  }

 private:
  StatusVector errors_;
  StatusVector warnings_;
};

// The text of the codes that the module and this host raise; any other code by its number.
std::string CodeText(intptr_t code) {
  // The error column of the case tables is matched against these words, so changing one can break
  // a case. isc_random has no text of its own: its message is the string that follows it.
  switch (code) {
    case isc_random:
      return "";
    case isc_arith_except:
      return "arithmetic exception, numeric overflow, or string truncation";
    case isc_string_truncation:
      return "string right truncation";
    case isc_numeric_out_of_range:
      return "numeric value is out of range";
    case isc_invalid_index_val:
      return "invalid index";
    case isc_malformed_string:
      return "Malformed string";
    default:
      return "error " + std::to_string(code);
  }
}

// The status as the server's message would read: one line per code, its strings in place.
std::string StatusText(const intptr_t* v) {
  // Steps in pairs, so it needs a vector that went through HostStatus, where three-word entries
  // have been rewritten. Entries other than codes and strings add nothing.
  std::string text;
  for (unsigned i = 0; v[i] != isc_arg_end; i += 2) {
    std::string part;
    if (v[i] == isc_arg_gds) {
      part = CodeText(v[i + 1]);
    } else if (v[i] == isc_arg_string || v[i] == isc_arg_interpreted) {
      part = reinterpret_cast<const char*>(v[i + 1]);
    } else {
      continue;
    }
    if (part.empty()) continue;
    // The first line stands bare and later ones begin with a dash: isc_arith_except followed by
    // isc_string_truncation reads "arithmetic exception, numeric overflow, or string truncation",
    // then "-string right truncation".
    text += (text.empty() ? "" : "\n-") + part;
  }
  return text;
}

// The host's own errors take the same path as the module's, so both read alike.
// Raise({isc_random}, text) gives just the text, because the first isc_random has no string and
// StatusText drops its empty line. The pointer into detail is needed only until setErrors has
// copied it.
[[noreturn]] void Raise(std::initializer_list<intptr_t> codes, const std::string& detail = {}) {
  HostStatus status;
  std::vector<intptr_t> vector;
  for (const intptr_t code : codes) vector.insert(vector.end(), {isc_arg_gds, code});
  if (!detail.empty())
    vector.insert(vector.end(), {isc_arg_gds, isc_random, isc_arg_string, reinterpret_cast<intptr_t>(detail.c_str())});
  vector.push_back(isc_arg_end);
  status.setErrors(vector.data());
  throw HostError(StatusText(status.getErrors()));
}

// Runs an interface call with a status of its own and turns an error it reports into HostError.
template <class Fn>
auto Checked(Fn&& fn) {
  // The wrapper makes the interface's generated calls throw FbException when the module leaves an
  // error in the status. The message is turned into a string before the status goes out of scope,
  // and on success the result of fn is passed through.
  HostStatus status;
  ThrowStatusWrapper wrapper(&status);
  try {
    return fn(&wrapper);
  } catch (const FbException& e) {
    throw HostError(StatusText(e.getStatus()->getErrors()));
  }
}

// --- Messages ------------------------------------------------------------------------------

bool IsText(const FieldType& type) { return type.type == SQL_TEXT || type.type == SQL_VARYING; }

// Where each field of a message lies: aligned to its type, its NULL flag (an ISC_SHORT) after
// it, as the engine's MsgMetadata::makeOffsets lays a message out.
struct Layout {
  // The three vectors run in parallel, one entry per field.
  std::vector<FieldType> fields;
  std::vector<unsigned> offsets;
  std::vector<unsigned> nullOffsets;
  unsigned length = 0;
};

unsigned Alignment(const FieldType& field) {
  switch (field.type) {
    case SQL_TEXT:
      return 1;
    case SQL_LONG:
      return 4;
    case SQL_INT64:
      return 8;
    default:
      return 2;  // SQL_SHORT, and SQL_VARYING's length word
  }
}

// Rounds up to a multiple of the alignment: 5 with alignment 4 gives (5 + 3) / 4 * 4 = 8.
unsigned Aligned(unsigned offset, unsigned alignment) { return (offset + alignment - 1) / alignment * alignment; }

// For (varchar(3), integer) the text lies at 0 and takes 2 + 3 bytes, its flag lies at 6, the
// integer at 8 and its flag at 12, so the length is 14. With varchar(8) the same fields lie at 0,
// 10, 12 and 16, which is why a module must ask for offsets rather than assume them.
Layout LayOut(std::vector<FieldType> fields) {
  Layout layout{std::move(fields), {}, {}, 0};
  unsigned at = 0;
  for (const FieldType& field : layout.fields) {
    at = Aligned(at, Alignment(field));
    layout.offsets.push_back(at);
    // A VARCHAR's length leaves out the two bytes of its length word, so they are added here.
    at += field.length + (field.type == SQL_VARYING ? 2 : 0);
    at = Aligned(at, 2);
    layout.nullOffsets.push_back(at);
    at += 2;
  }
  layout.length = at;
  return layout;
}

// The count starts at one, and that reference belongs to whoever created the object. After a
// release that returns 0 the object is gone.
template <class Interface>
class RefCounted : public Interface {
 public:
  void addRef() override { ++references_; }
  int release() override {
    if (--references_ != 0) return 1;
    delete this;
    return 0;
  }

 private:
  std::atomic<int> references_{1};
};

// Throws FbException, the interface's own error, and not HostError, because the caller may be the
// module, on the far side of the vtable.
void CheckIndex(ThrowStatusWrapper* status, unsigned index, std::size_t count) {
  if (index < count) return;
  const intptr_t error[] = {isc_arg_gds, isc_invalid_index_val, isc_arg_number, static_cast<intptr_t>(index),
                            isc_arg_end};
  throw FbException(status, error);
}

class HostBuilder;

// The layout does not change after construction, so one object can serve several holders of
// references.
class HostMetadata final : public RefCounted<Firebird::IMessageMetadataImpl<HostMetadata, ThrowStatusWrapper>> {
 public:
  explicit HostMetadata(Layout layout) : layout_(std::move(layout)) {}
  const Layout& layout() const { return layout_; }

  unsigned getCount(ThrowStatusWrapper*) override { return static_cast<unsigned>(layout_.fields.size()); }
  const char* getField(ThrowStatusWrapper* s, unsigned i) override { return Name(s, i); }
  const char* getRelation(ThrowStatusWrapper* s, unsigned i) override { return Name(s, i); }
  const char* getOwner(ThrowStatusWrapper* s, unsigned i) override { return Name(s, i); }
  const char* getAlias(ThrowStatusWrapper* s, unsigned i) override { return Name(s, i); }
  unsigned getType(ThrowStatusWrapper* s, unsigned i) override { return Field(s, i).type; }
  // Field is called here only to check the index; the comma drops its result. The getters around
  // it that need nothing else from the field do the same.
  FB_BOOLEAN isNullable(ThrowStatusWrapper* s, unsigned i) override { return Field(s, i), FB_TRUE; }
  int getSubType(ThrowStatusWrapper* s, unsigned i) override { return Field(s, i), 0; }
  unsigned getLength(ThrowStatusWrapper* s, unsigned i) override { return Field(s, i).length; }
  int getScale(ThrowStatusWrapper* s, unsigned i) override { return Field(s, i).scale; }
  unsigned getCharSet(ThrowStatusWrapper* s, unsigned i) override { return Field(s, i).charSet; }
  unsigned getOffset(ThrowStatusWrapper* s, unsigned i) override { return Field(s, i), layout_.offsets[i]; }
  unsigned getNullOffset(ThrowStatusWrapper* s, unsigned i) override { return Field(s, i), layout_.nullOffsets[i]; }
  IMetadataBuilder* getBuilder(ThrowStatusWrapper* status) override;
  unsigned getMessageLength(ThrowStatusWrapper*) override { return layout_.length; }

 private:
  const FieldType& Field(ThrowStatusWrapper* status, unsigned index) const {
    CheckIndex(status, index, layout_.fields.size());
    return layout_.fields[index];
  }
  const char* Name(ThrowStatusWrapper* status, unsigned index) const { return Field(status, index), ""; }
  Layout layout_;
};

// The setters change only the field list. Offsets are worked out in getMetadata, so types and
// lengths may be set in any order.
class HostBuilder final : public RefCounted<Firebird::IMetadataBuilderImpl<HostBuilder, ThrowStatusWrapper>> {
 public:
  explicit HostBuilder(std::vector<FieldType> fields) : fields_(std::move(fields)) {}

  // The lowest bit of an SQL type code marks it as nullable. It is cleared so that the type
  // compares equal to SQL_LONG and the like; 497, for example, becomes 496.
  void setType(ThrowStatusWrapper* s, unsigned i, unsigned type) override { Field(s, i).type = type & ~1u; }
  // The subtype is not kept, and the metadata reports 0 for it; only the index is checked.
  void setSubType(ThrowStatusWrapper* s, unsigned i, int) override { Field(s, i); }
  void setLength(ThrowStatusWrapper* s, unsigned i, unsigned length) override { Field(s, i).length = length; }
  void setCharSet(ThrowStatusWrapper* s, unsigned i, unsigned charSet) override { Field(s, i).charSet = charSet; }
  void setScale(ThrowStatusWrapper* s, unsigned i, int scale) override { Field(s, i).scale = scale; }
  void truncate(ThrowStatusWrapper* s, unsigned count) override {
    // Truncating to the present size is allowed, hence the extra one: with two fields a count of 2
    // passes and 3 is refused.
    CheckIndex(s, count, fields_.size() + 1);
    fields_.resize(count);
  }
  void moveNameToIndex(ThrowStatusWrapper* status, const char*, unsigned) override {
    const intptr_t error[] = {isc_arg_gds, isc_random, isc_arg_string,
                              reinterpret_cast<intptr_t>("the test host's messages have no names"), isc_arg_end};
    throw FbException(status, error);
  }
  void remove(ThrowStatusWrapper* s, unsigned i) override {
    // The index must be checked first, since erasing at or past the end is undefined.
    Field(s, i);
    fields_.erase(fields_.begin() + i);
  }
  unsigned addField(ThrowStatusWrapper*) override {
    fields_.push_back({});
    return static_cast<unsigned>(fields_.size() - 1);
  }
  // Each call gives a new object with a copy of the fields, so later changes to the builder do not
  // reach it. The caller owns the reference.
  IMessageMetadata* getMetadata(ThrowStatusWrapper*) override { return new HostMetadata(LayOut(fields_)); }

 private:
  FieldType& Field(ThrowStatusWrapper* status, unsigned index) {
    CheckIndex(status, index, fields_.size());
    return fields_[index];
  }
  std::vector<FieldType> fields_;
};

// Defined down here because it needs the complete HostBuilder. The builder works on a copy of the
// fields and leaves this metadata as it is.
IMetadataBuilder* HostMetadata::getBuilder(ThrowStatusWrapper*) { return new HostBuilder(layout_.fields); }

// Owns one reference.
template <class Interface>
struct Reference {
  Interface* object = nullptr;
  Reference() = default;
  explicit Reference(Interface* o) : object(o) {}
  // The source is left empty, so the reference is released once. Declaring the move operations
  // also rules out copying, which would release it twice.
  Reference(Reference&& other) noexcept : object(std::exchange(other.object, nullptr)) {}
  Reference& operator=(Reference&& other) noexcept {
    // After the swap the other object holds the old reference and releases it when it is
    // destroyed.
    std::swap(object, other.object);
    return *this;
  }
  ~Reference() {
    if (object) object->release();
  }
  Interface* operator->() const { return object; }
};

// --- The routine, its context and the plugin -----------------------------------------------

class HostRoutine final : public Firebird::IRoutineMetadataImpl<HostRoutine, ThrowStatusWrapper> {
 public:
  // Holds the types as declared, not those the module asks for in setup. The output is a message
  // with a single field, the result.
  explicit HostRoutine(const udr::Declaration& declaration)
      : name_(declaration.name),
        entryPoint_(declaration.entryPoint),
        input_(new HostMetadata(LayOut(declaration.inputs))),
        output_(new HostMetadata(LayOut({declaration.result}))) {}

  const char* getPackage(ThrowStatusWrapper*) const override { return nullptr; }
  const char* getName(ThrowStatusWrapper*) const override { return name_.c_str(); }
  const char* getEntryPoint(ThrowStatusWrapper*) const override { return entryPoint_.c_str(); }
  const char* getBody(ThrowStatusWrapper*) const override { return nullptr; }
  IMessageMetadata* getInputMetadata(ThrowStatusWrapper*) const override { return Shared(input_.object); }
  IMessageMetadata* getOutputMetadata(ThrowStatusWrapper*) const override { return Shared(output_.object); }
  IMessageMetadata* getTriggerMetadata(ThrowStatusWrapper*) const override { return nullptr; }
  const char* getTriggerTable(ThrowStatusWrapper*) const override { return nullptr; }
  unsigned getTriggerType(ThrowStatusWrapper*) const override { return 0; }

  HostMetadata& input() const { return *input_.object; }
  HostMetadata& output() const { return *output_.object; }

 private:
  static IMessageMetadata* Shared(HostMetadata* metadata) {
    // The caller releases what it gets, so it is given a reference of its own; without this the
    // routine's own would be used up.
    metadata->addRef();
    return metadata;
  }
  std::string name_;
  std::string entryPoint_;
  Reference<HostMetadata> input_;
  Reference<HostMetadata> output_;
};

// The master interface that a routine may keep; this host offers none of its services.
class HostMaster final : public Firebird::IMasterImpl<HostMaster, ThrowStatusWrapper> {
 public:
  // A new status that the caller disposes of.
  IStatus* getStatus() override { return new HostStatus; }
  Firebird::IProvider* getDispatcher() override { return nullptr; }
  Firebird::IPluginManager* getPluginManager() override { return nullptr; }
  Firebird::ITimerControl* getTimerControl() override { return nullptr; }
  Firebird::IDtc* getDtc() override { return nullptr; }
  Firebird::IAttachment* registerAttachment(Firebird::IProvider*, Firebird::IAttachment*) override { return nullptr; }
  Firebird::ITransaction* registerTransaction(Firebird::IAttachment*, Firebird::ITransaction*) override {
    return nullptr;
  }
  IMetadataBuilder* getMetadataBuilder(ThrowStatusWrapper*, unsigned fieldCount) override {
    return new HostBuilder(std::vector<FieldType>(fieldCount));
  }
  int serverMode(int) override { return 0; }
  Firebird::IUtil* getUtilInterface() override { return nullptr; }
  Firebird::IConfigManager* getConfigManager() override { return nullptr; }
  FB_BOOLEAN getProcessExiting() override { return FB_FALSE; }
};

// One attachment of one user, with no database behind it.
class HostContext final : public Firebird::IExternalContextImpl<HostContext, ThrowStatusWrapper> {
 public:
  explicit HostContext(HostMaster* master) : master_(master) {}
  Firebird::IMaster* getMaster() override { return master_; }
  Firebird::IExternalEngine* getEngine(ThrowStatusWrapper*) override { return nullptr; }
  Firebird::IAttachment* getAttachment(ThrowStatusWrapper*) override { return nullptr; }
  Firebird::ITransaction* getTransaction(ThrowStatusWrapper*) override { return nullptr; }
  const char* getUserName() override { return "SYSDBA"; }
  const char* getDatabaseName() override { return "udr-host"; }
  const char* getClientCharSet() override { return "NONE"; }
  // Codes count up from 0, so each caller gets a slot of its own in info_.
  int obtainInfoCode() override { return nextCode_++; }
  // A code that was never set gives a null pointer, as the map creates an empty entry for it. The
  // values stay the module's: the host neither reads nor frees them.
  void* getInfo(int code) override { return info_[code]; }
  void* setInfo(int code, void* value) override { return std::exchange(info_[code], value); }

 private:
  HostMaster* master_;
  int nextCode_ = 0;
  std::map<int, void*> info_;
};

class HostPlugin final : public Firebird::IUdrPluginImpl<HostPlugin, ThrowStatusWrapper> {
 public:
  explicit HostPlugin(HostMaster* master) : master_(master) {}
  Firebird::IMaster* getMaster() override { return master_; }
  // The name is copied, while the factory stays the module's object until ~UdrHost disposes of it.
  // State::Factory searches this list from the front, so the first of two equal names would be
  // used.
  void registerFunction(ThrowStatusWrapper*, const char* name, IUdrFunctionFactory* factory) override {
    functions.emplace_back(name, factory);
  }
  // Procedures and triggers are kept only to be counted by ProceduresAndTriggers.
  void registerProcedure(ThrowStatusWrapper*, const char*, IUdrProcedureFactory* factory) override {
    procedures.push_back(factory);
  }
  void registerTrigger(ThrowStatusWrapper*, const char*, IUdrTriggerFactory* factory) override {
    triggers.push_back(factory);
  }

  std::vector<std::pair<std::string, IUdrFunctionFactory*>> functions;
  std::vector<IUdrProcedureFactory*> procedures;
  std::vector<IUdrTriggerFactory*> triggers;

 private:
  HostMaster* master_;
};

using EntryPoint = FB_BOOLEAN* (*)(IStatus*, FB_BOOLEAN*, Firebird::IUdrPlugin*);

// The key of State::functions, which makes function names insensitive to case: the parser supplies
// them in upper case, and Call takes any.
std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// --- Values --------------------------------------------------------------------------------

std::int64_t AsInteger(const std::variant<std::int64_t, std::string>& value) {
  // Text is converted if it is a whole number with nothing but blanks around it: ' 12 ' gives 12.
  if (const auto* number = std::get_if<std::int64_t>(&value)) return *number;
  const std::string& text = std::get<std::string>(value);
  const std::size_t first = text.find_first_not_of(' ');
  const std::size_t last = text.find_last_not_of(' ');
  std::size_t used = 0;
  try {
    // An empty or all-blank text has no first character and goes straight to the conversion error.
    if (first != std::string::npos) {
      const std::int64_t number = std::stoll(text.substr(first, last - first + 1), &used);
      // stoll stops at the first character it cannot use, so the count it read must match: for
      // '12a' it is 2 out of 3, and the text is refused below.
      if (used == last - first + 1) return number;
    }
  } catch (const std::out_of_range&) {
    Raise({isc_arith_except, isc_numeric_out_of_range});
  } catch (const std::invalid_argument&) {
  }
  Raise({isc_random}, "conversion error from string \"" + text + "\"");
}

constexpr unsigned kUtf8 = 4;  // the character set's id

// The byte after each character of well-formed UTF-8, or nothing when the text is malformed: a
// cut or overlong sequence, a surrogate, a code point beyond U+10FFFF.
std::optional<std::vector<std::size_t>> Utf8Ends(std::string_view text) {
  // For 'жё' the result is 2 and 4, so its size is the number of characters and entry n - 1 is
  // where the first n of them end.
  std::vector<std::size_t> ends;
  for (std::size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    // Lead bytes 0x80 to 0xBF only continue a character, 0xC0 and 0xC1 could only start an
    // overlong one, and those from 0xF5 up would lie beyond U+10FFFF; all of them get size 0.
    const std::size_t size = lead < 0x80                   ? 1
                             : lead >= 0xC2 && lead < 0xE0 ? 2
                             : lead >= 0xE0 && lead < 0xF0 ? 3
                             : lead >= 0xF0 && lead < 0xF5 ? 4
                                                           : 0;
    if (size == 0 || at + size > text.size()) return std::nullopt;
    // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for sizes 2, 3 and 4. For the
    // bytes D0 B6 this gives 0x10, and the loop makes it 0x10 << 6 | 0x36 = 0x436, the letter ж.
    char32_t point = size == 1 ? lead : lead & (0x7F >> size);
    for (std::size_t i = 1; i < size; ++i) {
      const auto next = static_cast<unsigned char>(text[at + i]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      point = point << 6 | (next & 0x3F);
    }
    // The smallest code point that needs each size, indexed by the size. E0 80 80 decodes to 0,
    // which is below 0x800, and so is refused as overlong.
    const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (point < least[size] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return std::nullopt;
    at += size;
    ends.push_back(at);
  }
  return ends;
}

// A UTF8 field holds length / 4 characters: the engine refuses malformed text before it counts
// them, and allows more only as trailing blanks, which a conversion cuts and a value already in
// the field (a module's result in its declared type) keeps.
std::string InUtf8Field(std::string text, const FieldType& type, bool cut = true) {
  // The order decides which error is seen: five bytes of 'жёлтый' end inside a character and raise
  // "Malformed string", even where the text is also too long.
  const std::optional<std::vector<std::size_t>> ends = Utf8Ends(text);
  if (!ends) Raise({isc_malformed_string});
  const std::size_t characters = type.length / 4;
  if (ends->size() > characters) {
    // The byte where the allowed characters end. For 'ab  ' in a varchar(2) it is 2, and the rest
    // is blank and passes; for 'abc' the rest is 'c', which is a truncation error.
    const std::size_t kept = characters == 0 ? 0 : (*ends)[characters - 1];
    if (text.find_first_not_of(' ', kept) != std::string::npos) Raise({isc_arith_except, isc_string_truncation});
    if (cut) text.resize(kept);
  } else if (type.type == SQL_TEXT) {
    // Padding is counted in characters, so 'жё' in a char(4) gains two blanks and takes 6 bytes.
    text.append(characters - ends->size(), ' ');
  }
  return text;
}

// The value as a field of `type` holds it, or the error the engine raises for it.
SqlValue Converted(const SqlValue& value, const FieldType& type) {
  // NULL fits every type, so nothing about the type is checked for it.
  if (!value) return value;
  // UTF8 must be handled before the general text case, which measures in bytes and would let 'abc'
  // into a varchar(2) whose length is 8.
  if (IsText(type) && type.charSet == kUtf8) return InUtf8Field(AsText(*value), type);
  if (IsText(type)) {
    std::string text = AsText(*value);
    if (text.size() > type.length) {
      // Blanks past the field's length may be dropped, anything else is an error: 'ab   ' becomes
      // 'ab' in a varchar(2), and 'abc' is refused.
      if (text.find_first_not_of(' ', type.length) != std::string::npos)
        Raise({isc_arith_except, isc_string_truncation});
      text.resize(type.length);
    }
    // A CHAR is filled with blanks to its full length, so 'ab' in a char(8) has 8 bytes.
    if (type.type == SQL_TEXT) text.resize(type.length, ' ');
    return text;
  }
  if (type.scale != 0) Raise({isc_random}, "the test host has no scaled numbers");
  const std::int64_t number = AsInteger(*value);
  // Each integer type has its own range: 2147483648 passes as BIGINT but not as INTEGER.
  const bool fits = type.type == SQL_SHORT   ? number >= INT16_MIN && number <= INT16_MAX
                    : type.type == SQL_LONG  ? number >= INT32_MIN && number <= INT32_MAX
                    : type.type == SQL_INT64 ? true
                                             : false;
  // Tested before fits, which is false for an unknown type as well, so that the message names the
  // type instead of calling the number out of range.
  if (type.type != SQL_SHORT && type.type != SQL_LONG && type.type != SQL_INT64) {
    Raise({isc_random}, "the test host has no SQL type " + std::to_string(type.type));
  }
  if (!fits) Raise({isc_arith_except, isc_numeric_out_of_range});
  return number;
}

// The value must already have gone through Converted for this very field. That makes the text fit,
// gives the variant the kind that is read here and lets the casts to shorter integers lose
// nothing.
void Write(unsigned char* message, const Layout& layout, std::size_t index, const SqlValue& value) {
  const FieldType& type = layout.fields[index];
  unsigned char* at = message + layout.offsets[index];
  const ISC_SHORT null = value ? 0 : -1;
  std::memcpy(message + layout.nullOffsets[index], &null, sizeof null);
  if (!value) {
    // A NULL field's data is zeroed over the buffer's fill, so its bytes are the same on each run.
    std::memset(at, 0, type.length + (type.type == SQL_VARYING ? 2 : 0));
    return;
  }
  if (IsText(type)) {
    const std::string& text = std::get<std::string>(*value);
    if (type.type == SQL_VARYING) {
      // The length word counts bytes, and the text after it has no terminating zero.
      const auto length = static_cast<ISC_USHORT>(text.size());
      std::memcpy(at, &length, sizeof length);
      at += sizeof length;
    }
    std::memcpy(at, text.data(), text.size());
    return;
  }
  const std::int64_t number = std::get<std::int64_t>(*value);
  if (type.type == SQL_SHORT) {
    const auto n = static_cast<ISC_SHORT>(number);
    std::memcpy(at, &n, sizeof n);
  } else if (type.type == SQL_LONG) {
    const auto n = static_cast<ISC_LONG>(number);
    std::memcpy(at, &n, sizeof n);
  } else {
    std::memcpy(at, &number, sizeof number);
  }
}

SqlValue Read(const unsigned char* message, const Layout& layout, std::size_t index) {
  const FieldType& type = layout.fields[index];
  const unsigned char* at = message + layout.offsets[index];
  ISC_SHORT null = 0;
  std::memcpy(&null, message + layout.nullOffsets[index], sizeof null);
  // Any value but 0 counts as NULL, and the data beside it is then not looked at.
  if (null) return std::nullopt;
  if (type.type == SQL_VARYING) {
    ISC_USHORT length = 0;
    std::memcpy(&length, at, sizeof length);
    // Checked before the copy, which would otherwise read past the field. A module that clears the
    // NULL flag but writes no length is caught here too: the fill 0xA5A5 reads as 42405, more than
    // a VARCHAR can hold.
    if (length > type.length) Raise({isc_random}, "the module wrote a VARCHAR longer than its field");
    return std::string(reinterpret_cast<const char*>(at + sizeof length), length);
  }
  // A CHAR has no length word, so the whole field is the value, blanks included.
  if (type.type == SQL_TEXT) return std::string(reinterpret_cast<const char*>(at), type.length);
  if (type.type == SQL_SHORT) {
    ISC_SHORT n = 0;
    std::memcpy(&n, at, sizeof n);
    return std::int64_t{n};
  }
  if (type.type == SQL_LONG) {
    ISC_LONG n = 0;
    std::memcpy(&n, at, sizeof n);
    return std::int64_t{n};
  }
  std::int64_t n = 0;
  std::memcpy(&n, at, sizeof n);
  return n;
}

// A message buffer of exactly the message's length, so that a sanitizer sees any access beyond
// it; operator new aligns it for any field.
struct Message {
  // A function without parameters has a message of length 0; it still gets one byte, so that the
  // module is given a real address.
  Message(const Layout& layout, unsigned char fill) : bytes(new unsigned char[layout.length ? layout.length : 1]) {
    std::memset(bytes.get(), fill, layout.length);
  }
  std::unique_ptr<unsigned char[]> bytes;
};

}  // namespace

// Outside the unnamed namespace because the expression evaluator uses it too.
std::string AsText(const std::variant<std::int64_t, std::string>& value) {
  if (const auto* number = std::get_if<std::int64_t>(&value)) return std::to_string(*number);
  return std::get<std::string>(value);
}

// --- The host ------------------------------------------------------------------------------

// A declared function and, once it has been called, what the module made of it.
struct Function {
  // Filled in stages by State::Prepare: setup gives routine, input and output, and newItem gives
  // item. A null item means that the function is not yet ready to run.
  Declaration declaration;
  std::unique_ptr<HostRoutine> routine;
  std::optional<Layout> input;  // the messages the module asked for in setup
  std::optional<Layout> output;
  IExternalFunction* item = nullptr;
};

struct UdrHost::State {
  std::string moduleName;
  void* library = nullptr;
  // The master is declared before the context and the plugin, which keep its address, so it is
  // built before them and destroyed after them.
  HostMaster master;
  HostContext context{&master};
  HostPlugin plugin{&master};
  FB_BOOLEAN unloaded = FB_FALSE;        // the module sets it when it is unloaded first
  FB_BOOLEAN* moduleUnloaded = nullptr;  // the host sets it before it unloads the module
  std::map<std::string, Function> functions;

  // An entry point reads module!routine, with an optional third part that is ignored. In
  // 'tevrak_udr!LeftStr' the module's name must equal moduleName and the routine must match a
  // registered name, letter case included.
  IUdrFunctionFactory* Factory(const std::string& entryPoint) const {
    const std::size_t bang = entryPoint.find('!');
    if (bang == std::string::npos) Raise({isc_random}, "Invalid entry point");
    if (entryPoint.substr(0, bang) != moduleName) Raise({isc_random}, "UDR module not loaded");
    std::string routine = entryPoint.substr(bang + 1);
    // Without a second mark find gives npos, and substr then keeps the whole name.
    routine = routine.substr(0, routine.find('!'));
    for (const auto& [name, factory] : plugin.functions) {
      if (name == routine) return factory;
    }
    Raise({isc_random}, "Entry point not found");
  }

  // What the engine does when it compiles a call (setup) and first runs it in an attachment
  // (newItem); a refusal leaves the function to be tried again by the next call.
  void Prepare(Function& function) {
    if (function.item) return;
    // The presence of input records that setup has succeeded, so after a failed newItem the next
    // call repeats newItem alone.
    if (!function.input) {
      IUdrFunctionFactory* factory = Factory(function.declaration.entryPoint);
      // The routine is stored in the function, not in a local, because newItem is given the same
      // object, perhaps in a later call.
      function.routine = std::make_unique<HostRoutine>(function.declaration);
      // The builders start from the declared types, and the module changes them to the types it
      // wants to receive and return.
      Reference<IMetadataBuilder> in(new HostBuilder(function.declaration.inputs));
      Reference<IMetadataBuilder> out(new HostBuilder({function.declaration.result}));
      // If the module refuses the declaration, this throws before input is set, so the next call
      // runs setup again and gets the same message. The cases call LeftStrChar twice for this.
      Checked(
          [&](ThrowStatusWrapper* s) { factory->setup(s, &context, function.routine.get(), in.object, out.object); });
      const Reference<IMessageMetadata> inMeta(Checked([&](ThrowStatusWrapper* s) { return in->getMetadata(s); }));
      const Reference<IMessageMetadata> outMeta(Checked([&](ThrowStatusWrapper* s) { return out->getMetadata(s); }));
      // The cast holds because these builders are the host's own and their getMetadata makes a
      // HostMetadata. The layout is copied, so the metadata can be released at the end of the
      // block.
      function.input = static_cast<HostMetadata*>(inMeta.object)->layout();
      function.output = static_cast<HostMetadata*>(outMeta.object)->layout();
      if (function.input->fields.size() != function.declaration.inputs.size() || function.output->fields.size() != 1) {
        Raise({isc_random}, "the module changed the number of parameters");
      }
    }
    // Looked up again because the block above is skipped when setup was done by an earlier call.
    IUdrFunctionFactory* factory = Factory(function.declaration.entryPoint);
    function.item =
        Checked([&](ThrowStatusWrapper* s) { return factory->newItem(s, &context, function.routine.get()); });
    if (!function.item) Raise({isc_random}, "the module made no function");
  }
};

UdrHost::UdrHost(const std::string& path, std::string moduleName) : state_(std::make_unique<State>()) {
  state_->moduleName = std::move(moduleName);
  state_->library = platform::OpenLibrary(path.c_str());
  if (!state_->library) {
    Raise({isc_random}, "UDR module not loaded: " + path + " (" + std::to_string(platform::LastLibraryError()) + ")");
  }
  // Found under its plain name, or with the underscore a 32-bit Windows compiler may add.
  platform::EntryPoint found = platform::FindEntryPoint(state_->library, "firebird_udr_plugin");
  if (!found) found = platform::FindEntryPoint(state_->library, "_firebird_udr_plugin");
  if (!found) {
    // The destructor does not run for a constructor that throws, so each failure after the library
    // is opened has to close it here.
    platform::CloseLibrary(state_->library);
    Raise({isc_random}, "UDR plugin entry point not found");
  }
  const auto entry = reinterpret_cast<EntryPoint>(found);
  HostStatus status;
  // The two sides swap flags: the module gets the address of unloaded and returns the address of
  // its own. During this call it registers its factories with the plugin.
  state_->moduleUnloaded = entry(&status, &state_->unloaded, &state_->plugin);
  if (status.getState() & IStatus::STATE_ERRORS) {
    // The text is taken while the module is still loaded, and HostError carries its own copy.
    const std::string text = StatusText(status.getErrors());
    platform::CloseLibrary(state_->library);
    throw HostError(text);
  }
}

UdrHost::~UdrHost() {
  // Items go first, then the factories that made them, and the library last, because each dispose
  // runs code inside the module.
  for (auto& [name, function] : state_->functions) {
    if (function.item) function.item->dispose();
  }
  // A module that has set the flag is already shut down, so its factories must not be touched.
  // Otherwise its own flag is set first, to tell it that the host is going.
  if (!state_->unloaded) {
    if (state_->moduleUnloaded) *state_->moduleUnloaded = FB_TRUE;
    for (auto& [name, factory] : state_->plugin.functions) factory->dispose();
  }
  state_->functions.clear();
  platform::CloseLibrary(state_->library);
}

std::vector<std::string> UdrHost::Functions() const {
  std::vector<std::string> names;
  for (const auto& [name, factory] : state_->plugin.functions) names.push_back(name);
  return names;
}

std::size_t UdrHost::ProceduresAndTriggers() const {
  return state_->plugin.procedures.size() + state_->plugin.triggers.size();
}

void UdrHost::Declare(const Declaration& declaration) {
  // Called only for its checks: an unknown entry point throws here, before an earlier declaration
  // of the same name is touched.
  state_->Factory(declaration.entryPoint);
  Function& function = state_->functions[Lower(declaration.name)];
  // Disposed before the assignment below destroys the routine that the item was made with.
  if (function.item) function.item->dispose();
  // Clearing input and item along with the rest makes the next call run setup again with the new
  // types.
  function = Function{declaration, {}, {}, {}, nullptr};
}

void UdrHost::DeclareScript(std::string_view script) {
  for (const Declaration& declaration : ParseDeclarations(script)) Declare(declaration);
}

SqlValue UdrHost::Call(std::string_view name, const std::vector<SqlValue>& arguments) {
  const auto found = state_->functions.find(Lower(name));
  if (found == state_->functions.end()) Raise({isc_random}, "Function unknown: " + std::string(name));
  Function& function = found->second;
  const Declaration& declaration = function.declaration;
  // Checked before Prepare, so a call with the wrong number of arguments does not reach the
  // module.
  if (arguments.size() != declaration.inputs.size())
    Raise({isc_random}, "Input parameter mismatch for " + declaration.name);
  state_->Prepare(function);

  // The engine converts each argument to its declared type and then to the type the module's
  // message asks for; it starts the output message with every field NULL.
  const Layout& in = *function.input;
  const Layout& out = *function.output;
  // The fill is not zero, so a module that counts on cleared bytes, or reads the gaps between
  // fields, gets visibly wrong values.
  Message inMessage(in, 0xA5);
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    // Both steps can refuse a value: for IncDayWide, 2147483648 fits the declared BIGINT and fails
    // at the INTEGER that the module asked for. Such a failure comes before execute, so the module
    // does not run.
    Write(inMessage.bytes.get(), in, i, Converted(Converted(arguments[i], declaration.inputs[i]), in.fields[i]));
  }
  Message outMessage(out, 0xA5);
  const ISC_SHORT null = -1;
  // The module has to clear this flag itself to return a value; if it writes nothing, the result
  // is NULL. Index 0 is enough because the output has one field.
  std::memcpy(outMessage.bytes.get() + out.nullOffsets[0], &null, sizeof null);
  Checked([&](ThrowStatusWrapper* s) {
    function.item->execute(s, &state_->context, inMessage.bytes.get(), outMessage.bytes.get());
  });
  const SqlValue result = Read(outMessage.bytes.get(), out, 0);
  const FieldType& declared = declaration.result;
  const FieldType& written = out.fields[0];
  // When the module kept the declared UTF8 field, its text is already in place, so it is checked
  // but not converted: 'ab  ' in a varchar(2) has room in the 8 bytes and keeps its blanks. If the
  // module chose another type, length or character set, the conversion below would cut them.
  if (result && declared.charSet == kUtf8 && written.type == declared.type && written.length == declared.length &&
      written.charSet == kUtf8) {
    return InUtf8Field(std::get<std::string>(*result), declared, false);
  }
  return Converted(result, declared);
}

}  // namespace tevrak::test::udr
