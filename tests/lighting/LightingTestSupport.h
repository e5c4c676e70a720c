#pragma once
// The shipped keyboard model's key table (data/models/916RGB/cfg.ini) in g_defKEY, for the
// lighting tests.
#include <gtest/gtest.h>

#include <span>

#include "config/AppConfig.h"
#include "config/KbKeys.h"
#include "platform/IniFile.h"
#include "platform/UiPort.h"

namespace varnel::test {

class ShippedKeyboard : public ::testing::Test {
 protected:
  void SetUp() override {
    gVar = GVar{};
    const int n = LoadKbKeys(IniFile::Load(VARNEL_SOURCE_DIR "/data/models/916RGB/cfg.ini"));
    ASSERT_EQ(n, 108);
    keys = std::span<const KeyItem>(g_defKEY.data(), static_cast<size_t>(n));
    ui.Clear();
  }
  void TearDown() override { g_defKEY = {}; }

  // The picture index of a key code.
  int32_t Key(uint32_t vk) const { return FindKbKeyByVk(vk).tableIndex; }

  RecordingUiPort ui;
  ScopedUiPort scope{ui};
  std::span<const KeyItem> keys;
};

}  // namespace varnel::test
