#include "orvante.h"

int main() { orvante(); }
