#pragma once
// The GUI program: start-up, the main window and its event loop.

namespace varnel::ui {

int RunGui(int argc, char** argv);

}  // namespace varnel::ui
