/*
 * Keeps one Node per USB interface of the bus description. The constructor builds each Node once,
 * with each collection's bus path and maps from feature and output report ids to the owning
 * collection. CreateNode opens those paths on the bus, then opens a uhid channel and writes
 * UHID_CREATE2; DestroyNode undoes both and sets fd back to -1. Pump walks the nodes that have a
 * channel. For each one it first answers the kernel's get-report, set-report and output events
 * through the owning collection's handle, then forwards reports read from the bus as UHID_INPUT2.
 * Plug and Unplug, called directly or through RunCommand, change the bus and the matching nodes
 * together.
 */
#include "UhidBridge.h"

#include <fcntl.h>
#include <linux/uhid.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <utility>

#include "hid/HidPath.h"

namespace varnel {

namespace {

// A failed model call answers the kernel with this (uhid turns any non-zero error into EIO).
constexpr uint16_t kAnswerError = EIO;

// Non-blocking, so HandleEvent's read loop ends with EAGAIN once the channel is drained instead of
// waiting for the next event.
int OpenDevUhid() { return ::open("/dev/uhid", O_RDWR | O_CLOEXEC | O_NONBLOCK); }

// Writes one whole uhid_event and retries when a signal interrupts the write. Anything short of
// the full struct size counts as failure, reported as the errno text or "short write"; error may
// be null.
bool WriteEvent(int fd, const uhid_event& ev, std::string* error) {
  ssize_t n;
  do {
    n = ::write(fd, &ev, sizeof ev);
  } while (n < 0 && errno == EINTR);
  if (n == static_cast<ssize_t>(sizeof ev)) return true;
  if (error) *error = std::string("uhid write failed: ") + (n < 0 ? std::strerror(errno) : "short write");
  return false;
}

// Copies text into a fixed, zero-terminated field.
template <size_t N>
void PutText(uint8_t (&field)[N], const std::string& text) {
  // Truncates to N-1 bytes so the terminator always fits: for a 64-byte field, a 100-character
  // text keeps its first 63 characters and byte 63 becomes 0.
  const size_t n = std::min(text.size(), N - 1);
  std::memcpy(field, text.data(), n);
  field[n] = 0;
}

}  // namespace

// One USB interface of an emulated device: one uhid device.
struct UhidBridge::Node {
  // These two point into the bus's description, so they stay valid only while that description's
  // vectors are left unchanged.
  const EmuDeviceDesc* device = nullptr;
  const EmuInterfaceDesc* iface = nullptr;
  // paths[c], handles[c] and iface->caps[c] all describe collection c; the values of the two maps
  // below index all three.
  std::vector<std::string> paths;     // the bus paths of the interface's collections
  std::vector<HidHandle> handles;     // open on the bus while the uhid device exists
  std::map<uint8_t, size_t> feature;  // report id → collection that has it as a feature
  std::map<uint8_t, size_t> output;   // report id → collection that has it as an output
  bool usesIds = false;               // the interface's reports start with a report id
  int fd = -1;                        // the uhid channel; -1 while unplugged

  // For device "kb1" and interface 1 this gives "kb1/1", the prefix of the node's error and log
  // lines.
  std::string Name() const { return device->name + "/" + std::to_string(iface->number); }
};

// Builds every node up front, one per interface in description order, whether or not the device is
// plugged in; Start and Plug later create only the bus handles and the uhid side.
UhidBridge::UhidBridge(EmuBus& bus, UhidBridgeOptions options)
    : m_bus(bus), m_options(std::move(options)) {
  // No opener given means the real /dev/uhid.
  if (!m_options.open) m_options.open = OpenDevUhid;
  for (const EmuDeviceDesc& d : m_bus.Description().devices) {
    for (const EmuInterfaceDesc& i : d.interfaces) {
      auto node = std::make_unique<Node>();
      node->device = &d;
      node->iface = &i;
      const std::string path = EmuNodePath(d.name, i.number);
      for (size_t c = 0; c < i.caps.size(); ++c) {
        const HidCollectionCaps& caps = i.caps[c];
        node->paths.push_back(MakeCollectionPath(path, c, i.caps.size()));
        // emplace keeps the first collection for an id, so a report id declared by two collections
        // goes to the earlier one.
        for (uint8_t id : caps.featureIds) node->feature.emplace(id, c);
        for (uint8_t id : caps.outputIds) node->output.emplace(id, c);
        // A collection without report ids but with a feature (or, below, output) report is filed
        // under id 0, the report number used when reports carry no id.
        if (caps.featureIds.empty() && caps.featureLen > 0) node->feature.emplace(0, c);
        if (caps.outputIds.empty() && caps.outputLen > 0) node->output.emplace(0, c);
        // One collection with report ids marks the whole interface, because the kernel sees the
        // interface's single descriptor.
        if (!caps.reportIds.empty()) node->usesIds = true;
      }
      m_nodes.push_back(std::move(node));
    }
  }
}

UhidBridge::~UhidBridge() {
  // DestroyNode does nothing to a node without a channel or handles, so every node can be passed.
  for (auto& n : m_nodes) DestroyNode(*n);
}

void UhidBridge::Log(const std::string& line) const {
  if (m_options.log) m_options.log(line);
}

bool UhidBridge::Start(std::string* error) {
  for (auto& n : m_nodes)
    if (n->fd < 0 && m_bus.IsPresent(n->device->name) && !CreateNode(*n, error)) return false;
  return true;
}

bool UhidBridge::CreateNode(Node& node, std::string* error) {
  const std::string name = node.Name();
  // Bus handles are opened before the uhid device exists, so the first kernel request already has
  // a handle. Any failure releases the handles opened so far through DestroyNode.
  for (const std::string& p : node.paths) {
    const HidResult<HidHandle> h = m_bus.Open(p, HidOpenAccess::ReadWrite);
    if (!h.ok()) {
      DestroyNode(node);
      if (error) *error = name + ": cannot open " + p + " on the emulated bus: " + HidStatusName(h.status);
      return false;
    }
    node.handles.push_back(h.value);
  }
  const std::vector<uint8_t>& rd = node.iface->descriptor;
  // rd_data is a fixed array of HID_MAX_DESCRIPTOR_SIZE bytes, so a longer descriptor cannot be
  // sent; the check also keeps the uint16_t cast of rd_size below exact.
  if (rd.size() > HID_MAX_DESCRIPTOR_SIZE) {
    DestroyNode(node);
    if (error) *error = name + ": report descriptor longer than " + std::to_string(HID_MAX_DESCRIPTOR_SIZE);
    return false;
  }
  node.fd = m_options.open();
  if (node.fd < 0) {
    // errno is saved before DestroyNode, whose close and bus calls may change it.
    const int err = errno;
    DestroyNode(node);
    if (error) *error = std::string("cannot open /dev/uhid: ") + std::strerror(err);
    return false;
  }
  // uhid_event is several kilobytes, so it is kept on the heap; zeroing it leaves every field not
  // set below at 0.
  auto ev = std::make_unique<uhid_event>();
  std::memset(ev.get(), 0, sizeof *ev);
  ev->type = UHID_CREATE2;
  uhid_create2_req& c = ev->u.create2;
  PutText(c.name, node.device->product);
  // Device "kb1" with interface 1 gives phys "varnel-uhid/kb1/input1".
  PutText(c.phys, "varnel-uhid/" + node.device->name + "/input" + std::to_string(node.iface->number));
  PutText(c.uniq, node.device->name);
  c.rd_size = static_cast<uint16_t>(rd.size());
  c.bus = 0x03;  // BUS_USB: the emulated devices are USB devices
  c.vendor = node.device->vendorId;
  c.product = node.device->productId;
  c.version = node.device->versionNumber;
  c.country = 0;
  std::copy(rd.begin(), rd.end(), c.rd_data);
  // On failure *error already holds the write error; the node name is put in front of it before
  // the node is torn down.
  if (!WriteEvent(node.fd, *ev, error)) {
    if (error) *error = name + ": " + *error;
    DestroyNode(node);
    return false;
  }
  char ids[32];
  // vendorId 0x1234 and productId 0x00ab print as "1234:00ab".
  std::snprintf(ids, sizeof ids, "%04x:%04x", node.device->vendorId, node.device->productId);
  Log("created " + name + " " + ids + " (" + std::to_string(rd.size()) + "-byte descriptor)");
  return true;
}

void UhidBridge::DestroyNode(Node& node) {
  if (node.fd >= 0) {
    auto ev = std::make_unique<uhid_event>();
    std::memset(ev.get(), 0, sizeof *ev);
    ev->type = UHID_DESTROY;
    // The result of the destroy write is ignored, so teardown goes on even if the write fails.
    WriteEvent(node.fd, *ev, nullptr);  // closing the channel destroys the device as well
    ::close(node.fd);
    node.fd = -1;
  }
  // Clearing the handles lets CreateNode refill them from index 0, keeping handles[c] aligned with
  // paths[c] on the next plug.
  for (HidHandle h : node.handles) m_bus.Close(h);
  node.handles.clear();
}

bool UhidBridge::Unplug(const std::string& name, std::string* error) {
  for (auto& n : m_nodes)
    if (n->device->name == name) DestroyNode(*n);
  if (!m_bus.Unplug(name)) {
    if (error) *error = "no emulated device named " + name;
    return false;
  }
  Log("unplugged " + name);
  return true;
}

bool UhidBridge::Plug(const std::string& name, std::string* error) {
  // The bus is plugged first so CreateNode can open the collections. A creation failure returns
  // with the bus already plugged and any earlier interfaces of the device already created.
  if (!m_bus.Plug(name)) {
    if (error) *error = "no emulated device named " + name;
    return false;
  }
  for (auto& n : m_nodes)
    if (n->device->name == name && n->fd < 0 && !CreateNode(*n, error)) return false;
  Log("plugged " + name);
  return true;
}

// Splits on whitespace, so "  plug   kb1 " means "plug kb1", and a wrong word count falls to the
// usage text. For notify, the words after the event name become its arguments: "notify kb1 EV x y"
// calls Trigger("kb1", "EV", {"x", "y"}).
std::string UhidBridge::RunCommand(const std::string& line, bool* quit) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  if (words.empty()) return {};
  const std::string& cmd = words[0];
  std::string error;
  if (cmd == "quit" && words.size() == 1) {
    if (quit) *quit = true;
  } else if ((cmd == "unplug" || cmd == "plug") && words.size() == 2) {
    if (cmd == "unplug" ? !Unplug(words[1], &error) : !Plug(words[1], &error)) return error;
  } else if (cmd == "notify" && words.size() >= 3) {
    // Trigger reports failure as a non-empty text, not as a bool.
    error = m_bus.Trigger(words[1], words[2], std::vector<std::string>(words.begin() + 3, words.end()));
    if (!error.empty()) return error;
    Log("notified " + words[1] + " " + words[2]);
  } else {
    return "unknown command \"" + line + "\" (unplug NAME, plug NAME, notify NAME EVENT [ARGS], quit)";
  }
  return {};
}

// Only nodes with a channel are listed, so unplugged devices are not polled.
std::vector<int> UhidBridge::Fds() const {
  std::vector<int> fds;
  for (const auto& n : m_nodes)
    if (n->fd >= 0) fds.push_back(n->fd);
  return fds;
}

// Counts channels, one per uhid device that exists now.
size_t UhidBridge::DeviceCount() const { return Fds().size(); }

bool UhidBridge::Pump(std::string* error) {
  for (auto& n : m_nodes) {
    if (n->fd < 0) continue;
    // Events are answered before queued input is sent, so input queued while answering a request
    // leaves in the same Pump. The first failing node ends the walk, and later nodes wait for the
    // next call.
    if (!HandleEvent(*n, error) || !SendInput(*n, error)) return false;
  }
  return true;
}

// Answers every event waiting on the node's channel.
bool UhidBridge::HandleEvent(Node& node, std::string* error) {
  // Both buffers are reused for every event in the loop and cleared before each use, so no field
  // of an earlier event carries over.
  auto in = std::make_unique<uhid_event>();
  auto out = std::make_unique<uhid_event>();
  for (;;) {
    std::memset(in.get(), 0, sizeof *in);
    const ssize_t n = ::read(node.fd, in.get(), sizeof *in);
    if (n < 0 && errno == EINTR) continue;
    // EAGAIN on the non-blocking channel means the channel is drained; this is the only normal way
    // out of the loop.
    if (n < 0 && errno == EAGAIN) return true;
    // A read of 0 bytes (end of file) is treated as a failed channel.
    if (n <= 0) {
      if (error) *error = node.Name() + ": uhid read failed: " + (n < 0 ? std::strerror(errno) : "end of file");
      return false;
    }
    std::memset(out.get(), 0, sizeof *out);
    switch (in->type) {
      case UHID_GET_REPORT: {
        const uhid_get_report_req& req = in->u.get_report;
        out->type = UHID_GET_REPORT_REPLY;
        uhid_get_report_reply_req& reply = out->u.get_report_reply;
        reply.id = req.id;
        // The reply starts as an error, and only a successful bus read below clears it.
        reply.err = kAnswerError;
        const auto owner = node.feature.find(req.rnum);
        // Only feature reads with a known owner collection reach the bus; get-reports of other
        // types or unknown ids are answered with EIO.
        if (req.rtype == UHID_FEATURE_REPORT && owner != node.feature.end()) {
          // The firmware answers with the whole report as the descriptor declares it; the
          // kernel hands the caller as much of it as the caller's buffer takes.
          const size_t len = std::min<size_t>(node.iface->caps[owner->second].featureLen, UHID_DATA_MAX);
          // At least one byte, so report[0] always has room for the requested report number set
          // before the call.
          std::vector<uint8_t> report(std::max<size_t>(len, 1), 0);
          report[0] = req.rnum;
          const HidResult<size_t> r = m_bus.GetFeature(node.handles[owner->second], report);
          if (r.ok()) {
            // Clamped to the buffer in case the bus reports more bytes than the buffer holds.
            const size_t size = std::min(r.value, report.size());
            // m_answers counts successful feature answers over all nodes. With breakAnswer 3, byte
            // 1 of the third answer is inverted, e.g. 0x12 becomes 0xED. A one-byte answer is
            // counted but left whole, and breakAnswer 0 never matches because the count is at
            // least 1 here.
            if (++m_answers == m_options.breakAnswer && size > 1) {
              report[1] ^= 0xFF;
              Log("broke answer " + std::to_string(m_answers) + " of " + node.Name());
            }
            reply.err = 0;
            reply.size = static_cast<uint16_t>(size);
            std::copy_n(report.begin(), size, reply.data);
          }
        }
        break;
      }
      case UHID_SET_REPORT: {
        const uhid_set_report_req& req = in->u.set_report;
        out->type = UHID_SET_REPORT_REPLY;
        out->u.set_report_reply.id = req.id;
        out->u.set_report_reply.err = kAnswerError;
        // Clamped to the data array, whatever size the kernel claims.
        const size_t size = std::min<size_t>(req.size, UHID_DATA_MAX);
        const auto& owners = req.rtype == UHID_OUTPUT_REPORT ? node.output : node.feature;
        const auto owner = owners.find(req.rnum);
        // Requests of any other report type, or with no data, keep the EIO reply.
        if (size > 0 && (req.rtype == UHID_FEATURE_REPORT || req.rtype == UHID_OUTPUT_REPORT)) {
          // An id with no owner collection falls back to collection 0.
          const HidHandle h = node.handles[owner != owners.end() ? owner->second : 0];
          const std::span<const uint8_t> data(req.data, size);
          const bool ok = req.rtype == UHID_FEATURE_REPORT ? m_bus.SetFeature(h, data) == HidStatus::Ok
                                                           : m_bus.Write(h, data).ok();
          if (ok) out->u.set_report_reply.err = 0;
        }
        break;
      }
      case UHID_OUTPUT: {
        // An output report written to the node: no answer goes back.
        const uhid_output_req& req = in->u.output;
        const size_t size = std::min<size_t>(req.size, UHID_DATA_MAX);
        if (size > 0) {
          // With report ids, the first data byte is the id; without them, every output is looked
          // up under 0, where the constructor filed the id-less output collection.
          const auto owner = node.output.find(node.usesIds ? req.data[0] : 0);
          const HidHandle h = node.handles[owner != node.output.end() ? owner->second : 0];
          m_bus.Write(h, std::span<const uint8_t>(req.data, size));
        }
        // continue skips the reply write at the end of the loop, since output events get no
        // answer.
        continue;
      }
      default:
        continue;  // UHID_START, UHID_STOP, UHID_OPEN, UHID_CLOSE: nothing to answer
    }
    // Reached only for the two request types, whose replies carry the request's id.
    if (!WriteEvent(node.fd, *out, error)) {
      if (error) *error = node.Name() + ": " + *error;
      return false;
    }
  }
}

// Sends the input reports the model has queued on the node's collections.
bool UhidBridge::SendInput(Node& node, std::string* error) {
  // The buffer is one byte longer than UHID_DATA_MAX, so an id-less report read with a leading 0
  // still fits its whole payload after that byte is dropped.
  auto ev = std::make_unique<uhid_event>();
  std::vector<uint8_t> buffer(UHID_DATA_MAX + 1);
  for (HidHandle h : node.handles) {
    for (;;) {
      // Reads repeat on each collection until the bus returns an error or 0 bytes, draining its
      // queue.
      const HidResult<size_t> r = m_bus.Read(h, buffer, 0, nullptr);
      if (!r.ok() || r.value == 0) break;
      // Reports of an interface without report ids go to the kernel without the 0 in front.
      const size_t skip = node.usesIds ? 0 : 1;
      // A report that is only the leading 0 carries nothing and is dropped; otherwise an id-less
      // read of 9 bytes becomes an 8-byte UHID_INPUT2.
      if (r.value <= skip) continue;
      std::memset(ev.get(), 0, sizeof *ev);
      ev->type = UHID_INPUT2;
      const size_t size = std::min<size_t>(r.value - skip, UHID_DATA_MAX);
      ev->u.input2.size = static_cast<uint16_t>(size);
      std::copy_n(buffer.begin() + static_cast<std::ptrdiff_t>(skip), size, ev->u.input2.data);
      if (!WriteEvent(node.fd, *ev, error)) {
        if (error) *error = node.Name() + ": " + *error;
        return false;
      }
    }
  }
  return true;
}

}  // namespace varnel
