// The registered firmware models: one line per family, VARNEL_EMU_MODEL(family name, factory).
// The factory is a function `std::unique_ptr<EmuModel> Factory()` in namespace varnel, defined in
// the model's own source file. Included by EmuModel.cpp only (no include guard on purpose).
VARNEL_EMU_MODEL("scripted", MakeScriptedEmuModel)
VARNEL_EMU_MODEL("New", MakeNewKbEmuModel)
VARNEL_EMU_MODEL("24G", MakeMouse24GEmuModel)
VARNEL_EMU_MODEL("8948", MakeMouse8948EmuModel)
VARNEL_EMU_MODEL("Four", MakeMouseFourEmuModel)
VARNEL_EMU_MODEL("916RGB", MakeKb916RgbEmuModel)
VARNEL_EMU_MODEL("Pad", MakePadEmuModel)
VARNEL_EMU_MODEL("816", MakeKb816EmuModel)
VARNEL_EMU_MODEL("916", MakeKb916EmuModel)
