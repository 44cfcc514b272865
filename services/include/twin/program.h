// A program's own code. Every backend that runs a program by itself (the
// window, the page) has the main, which makes the backend ready, taking the
// arguments that are its own, and then calls this.
#pragma once

namespace twin {

void program_main();

}  // namespace twin
