#pragma once
// PLACEHOLDER until the HTTP module lands.
namespace sorumika {
class HttpClient {};
}  // namespace sorumika
