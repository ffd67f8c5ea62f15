// A plain library (no module) that a fixture module imports: it lies beside that module.
extern "C" __declspec(dllexport) int beside_value() { return 7; }
