#pragma once
// The skinned controls every window and page uses.
#include "controls/MenuRows.h"
#include "controls/MsgBox.h"
#include "controls/SliderStops.h"
#include "controls/qt/MenuDlg.h"
#include "controls/qt/MsgDlg.h"
#include "controls/qt/PngBtn.h"
#include "controls/qt/PngSlider.h"
#include "controls/qt/QtKeys.h"
#include "controls/qt/QtUiPort.h"
#include "controls/qt/Skin.h"
