object F: TForm
  object D: TSonologDb
    Datasource = F
  end
end
