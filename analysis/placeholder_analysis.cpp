// Keeps the library non-empty until its first class lands.
namespace { [[maybe_unused]] int kvPlaceholder_analysis = 0; }
