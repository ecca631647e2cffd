// The user-interface library as the spooler and applications load it: the
// entry point and the exports of driverui/ui/nt40qddi.cpp are its only
// exports. The spooler and the machine are the loading process's.
