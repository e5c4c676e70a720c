#pragma once
// Our own HID report-descriptor parser: what the platform's capabilities query gives per
// top-level collection (usage page, usage, report ids, input/output/feature report lengths with
// the report id byte included).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "hid/HidBackend.h"

namespace varnel {

struct HidCollectionCaps {
  uint16_t usagePage = 0;
  uint16_t usage = 0;
  std::vector<uint8_t> reportIds;  // ids used by this collection, ascending; empty: no ids
  // Longest report of each kind in bytes, report id byte included (as HidP_GetCaps gives
  // InputReportByteLength etc.): 0 when the collection has none of that kind.
  uint16_t inputLen = 0;
  uint16_t outputLen = 0;
  uint16_t featureLen = 0;
  // Report ids of each kind, ascending (what a reader of input reports filters by).
  std::vector<uint8_t> inputIds;
  std::vector<uint8_t> outputIds;
  std::vector<uint8_t> featureIds;
  // One entry per data field (constant padding fields give none), in descriptor order, as the
  // platform's button and value capabilities list them: a field is a button when it is an array
  // or one bit wide, a value otherwise.
  struct Field {
    uint8_t kind = 0;  // 0 input, 1 output, 2 feature
    bool isButton = false;
    uint8_t reportId = 0;
    bool operator==(const Field&) const = default;
  };
  std::vector<Field> fields;
  // Every report the collection has fields in, with its length in bytes, report id byte
  // included, ordered by kind, then id (id 0 when the descriptor uses no report ids). This is
  // what a device that keeps to its descriptor takes and answers for that report.
  struct Report {
    uint8_t kind = 0;  // 0 input, 1 output, 2 feature
    uint8_t id = 0;
    uint16_t len = 0;
    bool operator==(const Report&) const = default;
  };
  std::vector<Report> reports;

  bool operator==(const HidCollectionCaps&) const = default;
};

struct HidDescriptorResult {
  std::vector<HidCollectionCaps> collections;  // top-level collections in descriptor order
  std::string error;                           // empty when the descriptor was well formed
};

HidDescriptorResult ParseReportDescriptor(std::span<const uint8_t> descriptor);

// Copies what enumeration reports of a collection (usage, ids, lengths, capabilities) into info.
void ApplyCollectionCaps(const HidCollectionCaps& caps, HidInterfaceInfo& info);

}  // namespace varnel
