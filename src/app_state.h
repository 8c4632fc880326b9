#pragma once
// The one application state every native command receives. Created once by the setup step,
// lives as long as the process. Paths never change; the HTTP client, the two secret stores and
// the browser opener are shared without locks; the settings and the chapter folder sit behind
// their own poisonable locks. Commands reach the keyring and the browser only through it.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "chapter_media.h"
#include "guarded.h"
#include "http.h"
#include "list_file.h"
#include "peers.h"
#include "settings.h"
#include "shell/keyring.h"
#include "shell/opener.h"
#include "token.h"
#include "unique_fd.h"

namespace sorumika {

// A file the page reads a part at a time (a project being opened): the open file, its size when
// opened and the id the page names it by.
struct PartRead {
    std::string id;
    std::shared_ptr<const UniqueFd> fd;
    std::uint64_t size = 0;
};

struct AppState {
    std::filesystem::path settings_path;
    std::filesystem::path userdict_path;
    std::filesystem::path misreads_path;
    std::filesystem::path costs_path;
    std::shared_ptr<HttpClient> http_client;
    std::unique_ptr<SecretStore> token_store;
    std::unique_ptr<SecretStore> ai_key_store;
    std::unique_ptr<shell::Opener> opener;
    Guarded<Settings> settings;
    Guarded<std::optional<std::filesystem::path>> chapter_dir;
    // The one file the page is reading in parts; the next open replaces it.
    Guarded<std::optional<PartRead>> part_read;
    // The addresses the page plays chapter files from; cleared whenever chapter_dir changes.
    chapter_media::Tokens media_tokens;
    // The list files whose unusable content a save has refused to replace once.
    list_file::RefusedOnce list_refusals;
    // Where the fixed peers live (test host only changes them).
    Peers peers;
};

// What the state reaches outside the program through. The start-up hands in the desktop's own;
// tests hand in stand-ins.
struct Platform {
    std::shared_ptr<shell::KeychainOps> keyring;  // holds both secrets, each under its entry name
    std::unique_ptr<shell::Opener> opener;
};

// The setup step's state: the four file paths inside `config_dir` (which is neither created
// nor tested here; the first save creates it), one HTTP client, the two secret stores on the
// platform's keyring, its opener, the settings loaded from settings.json and an empty
// chapter-folder slot.
std::unique_ptr<AppState> make_app_state(const std::filesystem::path& config_dir, Peers peers, Platform platform);

}  // namespace sorumika
