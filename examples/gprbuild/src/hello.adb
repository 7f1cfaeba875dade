with Ada.Text_IO;

--  No pragma names the resource script: gprbuild compiles src/hello.rc as
--  a WinRes source and links its object into hello.exe.
procedure Hello is
begin
   Ada.Text_IO.Put_Line ("Hello from an Ada program built by gprbuild.");
end Hello;
