object F: TForm
  object Source: TDataSource
  end
  object D: TSonologDb
    Datasource = Source
    DataField = 'it''s'#13#10'sound'
    OnRecordingDone = DRecordingDone
  end
end
