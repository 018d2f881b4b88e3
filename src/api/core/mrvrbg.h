#pragma once
// The random generator of a core context: the hash generator of ISO/IEC 18031
// seeded on first use with 48 bytes from getrandom(2). Test and fuzz programs
// seed it from a fixed value instead, so that every run draws the same bytes.
// Header-only, so that the libraries below the API can reach it through MRVctx.
#include <cstddef>
#include <exception>

#include "LvException.h"
#include "LvRbg.h"
#include "LvRbgHashIso18031.h"

class MrvRbg {
public:
    static constexpr unsigned int OS_SEED_BYTES = 48;

    MrvRbg() = default;
    MrvRbg(const MrvRbg&) = delete;
    MrvRbg& operator=(const MrvRbg&) = delete;

    bool isSeeded() const { return m_seeded; }

    // When off, the generator is not seeded from the system on first use and
    // fill() answers "not seeded" until one of the seed calls has run.
    void setAutoSeed(bool on) { m_autoSeed = on; }

    // Seeds from getrandom(2) (and the generator's own entropy); false when the
    // system gives no entropy.
    bool seedFromOs() {
        LvOctet seed[OS_SEED_BYTES];
        bool ok = false;
        try {
            lvRbgOsEntropy(seed, sizeof seed);
            m_rbg.setOsEntropy(true);
            m_rbg.init(seed, sizeof seed);
            ok = true;
        } catch (const std::exception&) {
        }
        volatile LvOctet* v = seed;
        for (std::size_t i = 0; i < sizeof seed; ++i) v[i] = 0;
        m_seeded = ok;
        return ok;
    }

    // Deterministic seeding for tests and fuzz targets: the same seed gives the
    // same stream.
    void seedFixed(const unsigned char* seed, std::size_t length) {
        m_rbg.setOsEntropy(false);
        m_rbg.init(seed, static_cast<unsigned int>(length));
        m_seeded = true;
    }

    // 0 filled; 20 bad arguments; 31 not seeded; 141 the generator failed.
    int fill(unsigned char* buffer, std::size_t length) {
        if (buffer == nullptr) return 20;
        if (!m_seeded && !(m_autoSeed && seedFromOs())) return 31;
        if (length == 0) return 0;
        try {
            m_rbg.fillOctets(buffer, static_cast<unsigned int>(length));
        } catch (const std::exception&) {
            return 141;
        }
        return 0;
    }

    LvRbg& generator() { return m_rbg; }

private:
    LvRbgHashIso18031 m_rbg;
    bool m_seeded = false;
    bool m_autoSeed = true;
};
