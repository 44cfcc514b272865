#include "pelumis.h"

int main() { pelumis::main_loop(); }
