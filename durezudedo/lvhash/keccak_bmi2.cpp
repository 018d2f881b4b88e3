// Keccak-f[1600] compiled for BMI1/BMI2 (andn, rorx). Only this unit is built
// for them (function target attribute); it runs only after the processor
// flags said so.
#include "LvKeccakRounds.h"
#include "LvSha3.h"

__attribute__((target("bmi,bmi2"))) void lvKeccakF1600Bmi2(uint64_t *lanes, const uint64_t *roundConstants) {
    lvKeccakRounds(lanes, roundConstants);
}
