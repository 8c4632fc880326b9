#pragma once
// Where the fixed outside peers are. The shipping program always uses the defaults;
// only the test host points them at stand-ins on 127.0.0.1.
#include <string>

namespace sorumika {

struct Peers {
    std::string openai_origin = "https://api.openai.com";
    std::string release_url = "https://sorumika.app/release.json";
    double time_scale = 1.0;  // multiplies every network time-out

    long scaled_ms(long ms) const { return static_cast<long>(ms * time_scale); }
};

}  // namespace sorumika
