// Test support library: database servers, temporary homes and fakes.
namespace { [[maybe_unused]] int kvPlaceholderSupport = 0; }
