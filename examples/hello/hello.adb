with Ada.Text_IO;

procedure Hello is
   --  GNAT hands this name to the linker as it stands; resweld makes the
   --  binder file name hello.rbj, the object built from the script.
   pragma Linker_Options ("hello.rc");
begin
   Ada.Text_IO.Put_Line ("Hello from an Ada program with a version resource.");
end Hello;
