#pragma once
// Sends the chapter route's answer on a page-scheme request: the file's piece streamed from its
// open descriptor (never read whole), with the status, Content-Range and Content-Type the audio
// element needs to seek; refusals as an empty answer with their status.
#include <webkit2/webkit2.h>

#include "chapter_media.h"

namespace sorumika::shell {

void finish_media_request(WebKitURISchemeRequest* request, chapter_media::Served answer);

}  // namespace sorumika::shell
