// Fakes of the platform facilities live beside this file, one per facility.
namespace zorvik::platform::fake {}
