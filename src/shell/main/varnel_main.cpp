// The GUI program.
#include "shell/qt/GuiApp.h"

int main(int argc, char** argv) { return varnel::ui::RunGui(argc, argv); }
