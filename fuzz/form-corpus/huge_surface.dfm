object F: TForm
  Width = 65535
  Height = 30000
end
