#include "orvante.h"

int main() { orvante::main_loop(); }
