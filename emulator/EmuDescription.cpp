/*
 * Reads a JSON description of an emulated HID bus into EmuDescription values, rejecting any
 * mistake with a text that names where it is. LoadEmuDescription parses the text and then walks it
 * top-down: each device through ReadDevice, each of its interfaces through ReadInterface and, for
 * synthesised descriptors, ReadCollection, and finally each fault through ReadFault. Helpers throw
 * DescError through Fail, and only LoadEmuDescription catches it and turns it into the result's
 * error, so the first problem found ends loading. Faults are read after all devices because they
 * are checked against the device names and interfaces read before them.
 */
#include "emulator/EmuDescription.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include "emulator/EmuModel.h"
#include "platform/NumberText.h"

namespace varnel {

using nlohmann::json;

namespace {

// Items of the descriptors we make.
void Item(std::vector<uint8_t>& d, uint8_t prefix, uint32_t value, size_t size) {
  d.push_back(static_cast<uint8_t>(prefix | (size == 4 ? 3 : size)));
  for (size_t i = 0; i < size; ++i) d.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Smallest short-item data size that holds the value: 0x7F gives 1, 0xFF00 gives 2 and 0x10000
// gives 4, since items have no 3-byte form.
size_t SizeFor(uint32_t value) { return value <= 0xFF ? 1 : value <= 0xFFFF ? 2 : 4; }

// A description error: thrown inside the loader only, turned into the result's text.
struct DescError {
  std::string text;
};

[[noreturn]] void Fail(const std::string& where, const std::string& what) {
  throw DescError{where.empty() ? what : where + ": " + what};
}

// Accepts a non-negative JSON integer or a decimal or 0x-hex string, so "0x258a" and 9610 give the
// same value. A negative integer leaves v empty and is reported as not a number; a value above max
// is an error rather than being truncated by the caller's cast.
uint64_t Number(const json& j, const std::string& where, const char* key, uint64_t max) {
  std::optional<uint64_t> v;
  if (j.is_number_unsigned()) {
    v = j.get<uint64_t>();
  } else if (j.is_number_integer()) {
    if (j.get<int64_t>() >= 0) v = static_cast<uint64_t>(j.get<int64_t>());
  } else if (j.is_string()) {
    v = ParseUnsigned64(j.get_ref<const std::string&>(), NumberStyle::DecimalOrHex);
  }
  if (!v) Fail(where, std::string("\"") + key + "\" must be a number (decimal or 0x-hex)");
  if (*v > max)
    Fail(where, std::string("\"") + key + "\" is out of range (at most " + std::to_string(max) +
                    ")");
  return *v;
}

// Rejects the first key of obj that is not in keys, so that a misspelt key fails instead of being
// skipped; it also fails when obj is not an object.
void CheckKeys(const json& obj, const std::string& where, std::initializer_list<const char*> keys) {
  if (!obj.is_object()) Fail(where, "must be a JSON object");
  for (auto it = obj.begin(); it != obj.end(); ++it) {
    const std::string& k = it.key();
    if (std::none_of(keys.begin(), keys.end(), [&](const char* key) { return k == key; }))
      Fail(where, "unknown key \"" + k + "\"");
  }
}

// Null when the key is absent, so optional fields are read only when present.
const json* Find(const json& obj, const char* key) {
  const auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

const json& Require(const json& obj, const std::string& where, const char* key) {
  const json* v = Find(obj, key);
  if (!v) Fail(where, std::string("\"") + key + "\" is missing");
  return *v;
}

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// Allows 1 to 64 ASCII letters, digits, '_', '-' and '.'.
bool ValidName(const std::string& name) {
  if (name.empty() || name.size() > 64) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '_' || c == '-' || c == '.';
  });
}

// Fields left out keep EmuCollectionSpec's defaults, and each value is range-checked against its
// field's width before the narrowing cast.
EmuCollectionSpec ReadCollection(const json& j, const std::string& where) {
  CheckKeys(j, where,
            {"usagePage", "usage", "reportId", "inputLen", "outputLen", "featureLen"});
  EmuCollectionSpec c;
  if (const json* v = Find(j, "usagePage")) c.usagePage = static_cast<uint16_t>(Number(*v, where, "usagePage", 0xFFFF));
  if (const json* v = Find(j, "usage")) c.usage = static_cast<uint16_t>(Number(*v, where, "usage", 0xFFFF));
  if (const json* v = Find(j, "reportId")) c.reportId = static_cast<uint8_t>(Number(*v, where, "reportId", 255));
  if (const json* v = Find(j, "inputLen")) c.inputLen = static_cast<uint16_t>(Number(*v, where, "inputLen", 0xFFFF));
  if (const json* v = Find(j, "outputLen")) c.outputLen = static_cast<uint16_t>(Number(*v, where, "outputLen", 0xFFFF));
  if (const json* v = Find(j, "featureLen")) c.featureLen = static_cast<uint16_t>(Number(*v, where, "featureLen", 0xFFFF));
  // A collection with no report of any kind would leave nothing to synthesise for it.
  if (c.inputLen == 0 && c.outputLen == 0 && c.featureLen == 0)
    Fail(where, "needs at least one of \"inputLen\", \"outputLen\", \"featureLen\"");
  return c;
}

EmuInterfaceDesc ReadInterface(const json& j, const std::string& deviceWhere, size_t index) {
  // Until the number is read, errors name the interface by its array index; after that, they name
  // it by its number.
  std::string where = deviceWhere + ": interfaces[" + std::to_string(index) + "]";
  CheckKeys(j, where, {"interface", "descriptor", "collections"});
  EmuInterfaceDesc iface;
  iface.number = static_cast<int>(Number(Require(j, where, "interface"), where, "interface", 255));
  where = deviceWhere + ": interface " + std::to_string(iface.number);
  const json* desc = Find(j, "descriptor");
  const json* cols = Find(j, "collections");
  // Exactly one of the two must be present: both missing and both given fail alike.
  if ((desc != nullptr) == (cols != nullptr))
    Fail(where, "give either \"descriptor\" (hex) or \"collections\"");
  if (desc) {
    if (!desc->is_string()) Fail(where, "\"descriptor\" must be a hex string");
    auto bytes = ParseHexBytes(desc->get_ref<const std::string&>());
    if (!bytes) Fail(where, "\"descriptor\" is not valid hex (pairs of hex digits)");
    iface.descriptor = std::move(*bytes);
  } else {
    if (!cols->is_array() || cols->empty()) Fail(where, "\"collections\" must be a non-empty array");
    std::vector<EmuCollectionSpec> specs;
    std::set<uint8_t> ids;
    for (size_t i = 0; i < cols->size(); ++i) {
      const std::string cw = where + ": collections[" + std::to_string(i) + "]";
      EmuCollectionSpec c = ReadCollection((*cols)[i], cw);
      // With several collections, reports must be told apart by id, so id 0 is allowed only for a
      // lone collection; each non-zero id may appear only once.
      if (cols->size() > 1 && c.reportId == 0)
        Fail(cw, "\"reportId\" is needed when an interface has several collections");
      if (c.reportId != 0 && !ids.insert(c.reportId).second)
        Fail(cw, "report id " + std::to_string(c.reportId) + " is used by another collection");
      specs.push_back(c);
    }
    iface.descriptor = SynthesiseReportDescriptor(specs);
  }
  // Given and synthesised descriptors both pass through the parser, so caps always reflects what
  // the parser reads. A descriptor that does not parse or has no collection is rejected here
  // rather than when the bus is made.
  const HidDescriptorResult parsed = ParseReportDescriptor(iface.descriptor);
  if (!parsed.error.empty()) Fail(where, "report descriptor: " + parsed.error);
  if (parsed.collections.empty()) Fail(where, "report descriptor has no collection");
  iface.caps = parsed.collections;
  return iface;
}

EmuDeviceDesc ReadDevice(const json& j, size_t index) {
  std::string where = "devices[" + std::to_string(index) + "]";
  // The name is read before CheckKeys so that later errors can name the device by its name instead
  // of its index.
  if (!j.is_object()) Fail(where, "must be a JSON object");
  EmuDeviceDesc d;
  const json& name = Require(j, where, "name");
  if (!name.is_string() || !ValidName(name.get<std::string>()))
    Fail(where, "\"name\" must be 1 to 64 letters, digits, '_', '-' or '.'");
  d.name = name.get<std::string>();
  where = "device " + Quoted(d.name);
  CheckKeys(j, where,
            {"name", "family", "vid", "pid", "version", "product", "present", "interfaces", "state"});
  const json& family = Require(j, where, "family");
  if (!family.is_string()) Fail(where, "\"family\" must be a string");
  const EmuModelInfo* model = FindEmuModel(family.get<std::string>());
  if (!model) {
    std::string known;
    for (const std::string& n : EmuModelNames()) known += (known.empty() ? "" : ", ") + n;
    Fail(where, "unknown family " + Quoted(family.get<std::string>()) + " (known: " + known + ")");
  }
  // Stores the registry's spelling of the family, since FindEmuModel matches without regard to
  // case.
  d.family = model->name;
  d.vendorId = static_cast<uint16_t>(Number(Require(j, where, "vid"), where, "vid", 0xFFFF));
  d.productId = static_cast<uint16_t>(Number(Require(j, where, "pid"), where, "pid", 0xFFFF));
  if (const json* v = Find(j, "version"))
    d.versionNumber = static_cast<uint16_t>(Number(*v, where, "version", 0xFFFF));
  if (const json* v = Find(j, "product")) {
    if (!v->is_string()) Fail(where, "\"product\" must be a string");
    d.product = v->get<std::string>();
  }
  if (const json* v = Find(j, "present")) {
    if (!v->is_boolean()) Fail(where, "\"present\" must be true or false");
    d.present = v->get<bool>();
  }
  const json& ifaces = Require(j, where, "interfaces");
  if (!ifaces.is_array() || ifaces.empty()) Fail(where, "\"interfaces\" must be a non-empty array");
  // Interface numbers must be unique within a device; the order of the array is kept.
  std::set<int> numbers;
  for (size_t i = 0; i < ifaces.size(); ++i) {
    EmuInterfaceDesc iface = ReadInterface(ifaces[i], where, i);
    if (!numbers.insert(iface.number).second)
      Fail(where, "interface " + std::to_string(iface.number) + " is given twice");
    d.interfaces.push_back(std::move(iface));
  }
  // Stored as given; this loader does not check it against the model.
  if (const json* v = Find(j, "state")) d.state = *v;
  return d;
}

HidStatus ReadStatus(const json& j, const std::string& where) {
  static const std::pair<const char*, HidStatus> kNames[] = {
      {"io", HidStatus::IoError},     {"gone", HidStatus::Gone},
      {"timeout", HidStatus::Timeout}, {"denied", HidStatus::AccessDenied}};
  if (j.is_string()) {
    for (const auto& [n, s] : kNames)
      if (j.get_ref<const std::string&>() == n) return s;
  }
  // Reached for a non-string or an unknown name; Fail never returns, so the function needs no
  // return here.
  Fail(where, "\"status\" must be \"io\", \"gone\", \"timeout\" or \"denied\"");
}

EmuFaultDesc ReadFault(const json& j, size_t index, const std::vector<EmuDeviceDesc>& devices) {
  const std::string where = "faults[" + std::to_string(index) + "]";
  CheckKeys(j, where, {"type", "transfer", "status", "ms", "bytes", "seed", "device", "interface",
                       "collection"});
  EmuFaultDesc f;
  const json& type = Require(j, where, "type");
  static const std::pair<const char*, EmuFaultType> kTypes[] = {
      {"fail", EmuFaultType::Fail},
      {"failAlways", EmuFaultType::FailAlways},
      {"unplugAt", EmuFaultType::UnplugAt},
      {"denyOpen", EmuFaultType::DenyOpen},
      {"stall", EmuFaultType::Stall},
      {"spoil", EmuFaultType::Spoil}};
  // A type that is not a string never matches, so it falls through to the error below.
  bool known = false;
  for (const auto& [n, t] : kTypes) {
    if (type.is_string() && type.get_ref<const std::string&>() == n) {
      f.type = t;
      known = true;
    }
  }
  if (!known) {
    Fail(where,
         "\"type\" must be \"fail\", \"failAlways\", \"unplugAt\", \"denyOpen\", \"stall\" or "
         "\"spoil\"");
  }
  // Fail, UnplugAt and Spoil need a 1-based transfer count; for Stall it is optional and stays 0,
  // which means every transfer. Any other type must not give one.
  if (f.type == EmuFaultType::Fail || f.type == EmuFaultType::UnplugAt ||
      f.type == EmuFaultType::Spoil) {
    f.transfer = Number(Require(j, where, "transfer"), where, "transfer", 1u << 30);
    if (f.transfer == 0) Fail(where, "\"transfer\" counts from 1");
  } else if (f.type == EmuFaultType::Stall) {
    // Without "transfer" every transfer stalls.
    if (const json* v = Find(j, "transfer")) {
      f.transfer = Number(*v, where, "transfer", 1u << 30);
      if (f.transfer == 0) Fail(where, "\"transfer\" counts from 1");
    }
  } else if (Find(j, "transfer")) {
    Fail(where, "\"transfer\" is only for \"fail\", \"unplugAt\", \"stall\" and \"spoil\"");
  }
  if (const json* v = Find(j, "ms")) {
    // The stall time is capped at 3600000 ms, one hour.
    if (f.type != EmuFaultType::Stall) Fail(where, "\"ms\" is only for \"stall\"");
    f.stallMs = static_cast<uint32_t>(Number(*v, where, "ms", 3600000));
  }
  if (const json* v = Find(j, "status")) {
    if (f.type != EmuFaultType::Fail && f.type != EmuFaultType::FailAlways)
      Fail(where, "\"status\" is only for \"fail\" and \"failAlways\"");
    f.status = ReadStatus(*v, where);
  }
  const json* bytes = Find(j, "bytes");
  const json* seed = Find(j, "seed");
  // Bytes and seed are exclusive: with neither, seed keeps its default of 1.
  if ((bytes || seed) && f.type != EmuFaultType::Spoil)
    Fail(where, "\"bytes\" and \"seed\" are only for \"spoil\"");
  if (bytes && seed) Fail(where, "give either \"bytes\" or \"seed\", not both");
  if (bytes) {
    auto b = bytes->is_string() ? ParseHexBytes(bytes->get_ref<const std::string&>()) : std::nullopt;
    // An empty hex string is rejected, since the answer starts with the report id.
    if (!b || b->empty())
      Fail(where, "\"bytes\" must be hex of the answer, report id first (pairs of hex digits)");
    f.spoilBytes = std::move(*b);
  }
  if (seed) f.seed = static_cast<uint32_t>(Number(*seed, where, "seed", 0xFFFFFFFFu));
  const json* dev = Find(j, "device");
  // Without a device, the fault applies to the whole bus, so interface and collection would have
  // nothing to refer to. DenyOpen has no bus-wide form.
  if (!dev) {
    if (Find(j, "interface") || Find(j, "collection"))
      Fail(where, "\"interface\" needs \"device\"");
    if (f.type == EmuFaultType::DenyOpen) Fail(where, "\"denyOpen\" needs \"device\"");
    return f;
  }
  if (!dev->is_string()) Fail(where, "\"device\" must be a device name");
  f.device = dev->get<std::string>();
  const auto d = std::find_if(devices.begin(), devices.end(),
                              [&](const EmuDeviceDesc& e) { return e.name == f.device; });
  if (d == devices.end()) Fail(where, "no device named " + Quoted(f.device));
  // ReadDevice guarantees at least one interface, so front() exists. The first interface is the
  // one used to check "collection" when no interface is given, and f.interface then stays -1.
  const EmuInterfaceDesc* iface = &d->interfaces.front();
  if (const json* v = Find(j, "interface")) {
    const int n = static_cast<int>(Number(*v, where, "interface", 255));
    const auto it = std::find_if(d->interfaces.begin(), d->interfaces.end(),
                                 [&](const EmuInterfaceDesc& i) { return i.number == n; });
    if (it == d->interfaces.end())
      Fail(where, "device " + Quoted(f.device) + " has no interface " + std::to_string(n));
    iface = &*it;
    f.interface = n;
  }
  if (const json* v = Find(j, "collection")) {
    const uint64_t c = Number(*v, where, "collection", 255);
    // "collection" counts from 1 within the chosen interface's parsed collections and is stored
    // 0-based: with 3 collections, 2 becomes 1, while 0 and 4 are rejected.
    if (c < 1 || c > iface->caps.size())
      Fail(where, "\"collection\" must be 1 to " + std::to_string(iface->caps.size()));
    f.collection = static_cast<size_t>(c - 1);
  }
  return f;
}

}  // namespace

// Each spec becomes Usage Page, Usage, an Application collection, an optional Report ID, and 8-bit
// fields over 0 to 255, followed by one report per non-zero length.
std::vector<uint8_t> SynthesiseReportDescriptor(const std::vector<EmuCollectionSpec>& collections) {
  std::vector<uint8_t> d;
  for (const EmuCollectionSpec& c : collections) {
    Item(d, 0x04, c.usagePage, SizeFor(c.usagePage));  // Usage Page
    Item(d, 0x08, c.usage, SizeFor(c.usage));          // Usage
    Item(d, 0xA0, 0x01, 1);                            // Collection (Application)
    if (c.reportId != 0) Item(d, 0x84, c.reportId, 1);  // Report ID
    Item(d, 0x14, 0x00, 1);                             // Logical Minimum 0
    // Logical Maximum is signed item data, so 255 needs two bytes: FF in one byte would read as
    // -1.
    Item(d, 0x24, 0xFF, 2);                             // Logical Maximum 255
    Item(d, 0x74, 0x08, 1);                             // Report Size 8
    const std::pair<uint16_t, uint8_t> kinds[] = {
        {c.inputLen, 0x80}, {c.outputLen, 0x90}, {c.featureLen, 0xB0}};
    for (const auto& [len, prefix] : kinds) {
      if (len == 0) continue;
      // Lengths include the report id byte, so featureLen 520 gives 519 data bytes, and a length
      // of 1 gives a report with no data fields.
      const uint32_t count = len - 1u;
      Item(d, 0x94, count, SizeFor(count));  // Report Count
      Item(d, 0x08, 0x01, 1);                // Usage (vendor 1)
      Item(d, prefix, 0x02, 1);              // Input/Output/Feature (Data, Variable, Absolute)
    }
    d.push_back(0xC0);  // End Collection
  }
  return d;
}

EmuDescriptionResult LoadEmuDescription(std::string_view jsonText) {
  EmuDescriptionResult result;
  json j;
  try {
    // Syntax errors are caught here on their own, so they get the "not valid JSON" prefix, unlike
    // the checks below.
    j = json::parse(jsonText.begin(), jsonText.end());
  } catch (const json::exception& e) {
    result.error = std::string("not valid JSON: ") + e.what();
    return result;
  }
  try {
    CheckKeys(j, "description", {"devices", "faults"});
    const json& devices = Require(j, "description", "devices");
    if (!devices.is_array()) Fail("description", "\"devices\" must be an array");
    EmuDescription desc;
    std::set<std::string> names;
    // An empty "devices" array is accepted; a name used twice is found only after its device has
    // been fully read.
    for (size_t i = 0; i < devices.size(); ++i) {
      EmuDeviceDesc d = ReadDevice(devices[i], i);
      if (!names.insert(d.name).second)
        Fail("devices[" + std::to_string(i) + "]", "device name " + Quoted(d.name) + " is used twice");
      desc.devices.push_back(std::move(d));
    }
    // "faults" is optional; each fault sees every device read above.
    if (const json* faults = Find(j, "faults")) {
      if (!faults->is_array()) Fail("description", "\"faults\" must be an array");
      for (size_t i = 0; i < faults->size(); ++i)
        desc.faults.push_back(ReadFault((*faults)[i], i, desc.devices));
    }
    result.description = std::move(desc);
  } catch (const DescError& e) {
    result.error = e.text;
  } catch (const json::exception& e) {  // not expected: every access is checked first
    result.error = e.what();
  }
  return result;
}

EmuDescriptionResult LoadEmuDescriptionFile(const std::filesystem::path& file) {
  // Binary mode hands the bytes to the parser unchanged.
  std::ifstream in(file, std::ios::binary);
  if (!in) return {std::nullopt, "cannot read " + file.string()};
  std::ostringstream text;
  text << in.rdbuf();
  return LoadEmuDescription(text.str());
}

// For example, device "kb1" and interface 1 give "emu:kb1/1".
std::string EmuNodePath(std::string_view device, int interfaceNumber) {
  return "emu:" + std::string(device) + "/" + std::to_string(interfaceNumber);
}

}  // namespace varnel
