#include "pelumis.h"

int main() { pelumis(); }
