// tulvo-editor: the desktop program the artist starts.
#include "shell/app/app.h"

int main(int argc, char** argv) { return tulvo::shell::run_app(argc, argv); }
