// Test generator: serves queued octets first (salts, seeds, nonces of published
// vectors), then octets of a seeded generator.
#ifndef LVASYM_TESTS_SCRIPTED_RBG_H
#define LVASYM_TESTS_SCRIPTED_RBG_H

#include <cstdint>
#include <deque>
#include <vector>

#include "LvRbg.h"
#include "LvRbgHashIso18031.h"

// Hands out octets from a first-in, first-out queue and, once that is empty, from a filler
// generator given a fixed seed.
class ScriptedRbg : public LvRbg {
public:
    ScriptedRbg() {
        static const LvOctet seed[32] = {9, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,
                                         16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};
        filler.init(seed, sizeof seed);
    }
    // Appends, so values queued one after another are served in that order.
    void queue(const std::vector<uint8_t>& b) { script.insert(script.end(), b.begin(), b.end()); }
    size_t pending() const { return script.size(); }
    // Seeding calls do nothing, so the queue survives code that seeds its generator before use.
    void init(const LvOctet*, unsigned int) override {}
    void reinit(const LvOctet*, unsigned int) override {}
    void abort() override {}
    void fillOctets(LvOctet* dst, unsigned int len) override {
        for (unsigned int i = 0; i < len; ++i) {
            // Decided per octet: with 20 octets queued, a request for 32 gets those 20 and then 12
            // from the filler.
            if (!script.empty()) {
                dst[i] = script.front();
                script.pop_front();
            } else {
                filler.fillOctets(dst + i, 1);
            }
        }
    }
    unsigned int getSeedMinOctets() const override { return 0; }
    unsigned int getSeedMaxOctets() const override { return 0; }
    unsigned int getSeedStepOctets() const override { return 1; }
    const char* getName() const override { return "scripted"; }

private:
    std::deque<LvOctet> script;
    LvRbgHashIso18031 filler;
};

#endif
