#pragma once
// ApplicationDelegate: the app's hooks into the application's life: launching, memory
// warnings and termination.

namespace zindle {

class Application;

class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    virtual void applicationDidFinishLaunching(Application& application) {}
    virtual void applicationDidReceiveMemoryWarning(Application& application) {}
    virtual void applicationWillTerminate(Application& application) {}
};

} // namespace zindle
