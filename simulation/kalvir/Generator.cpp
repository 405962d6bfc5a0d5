#include "Generator.h"

void Generator::Seed(uint32_t value) {
    state_ = value;
    (void)Draw();
}
