// lorvane: the desktop window.
#include "gui/Startup.h"

int main(int argc, char** argv) { return lorvane::gui::RunLorvane(argc, argv); }
