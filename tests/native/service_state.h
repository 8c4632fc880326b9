#pragma once
// A fixture for the network command bodies: an AppState whose reading service is one stand-in
// started for the whole suite, whose token lives in memory and whose browser opener records.
#include <memory>

#include <gtest/gtest.h>

#include "app_state.h"
#include "memory_store.h"
#include "recording_opener.h"
#include "stand_in.h"

namespace sorumika::testing {

class ServiceStateTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { service = new StandIn("service"); }
    static void TearDownTestSuite() {
        delete service;
        service = nullptr;
    }

    void SetUp() override {
        service->clear();
        state.http_client = std::make_shared<HttpClient>();
        auto owned = std::make_unique<MemoryStore>();
        store = owned.get();
        state.token_store = std::move(owned);
        auto recording = std::make_unique<RecordingOpener>();
        opener = recording.get();
        state.opener = std::move(recording);
        Settings settings;
        settings.api_url = service->url();
        settings.voicevox_url = service->url();  // only what is sent matters to these tests
        state.settings.replace(settings);
    }

    static inline StandIn* service = nullptr;
    AppState state;
    MemoryStore* store = nullptr;
    RecordingOpener* opener = nullptr;
};

}  // namespace sorumika::testing
