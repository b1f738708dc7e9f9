// A file-local class that shares its name with a lower folder's: its members belong here.
namespace {
struct Step {
    void Run();
};
}  // namespace
void Step::Run() {}
